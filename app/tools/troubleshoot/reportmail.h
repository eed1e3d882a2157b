#pragma once
// Mails a trouble-shoot log to the report mailbox over SMTP. The login and the log go only
// over TLS (STARTTLS, the server's certificate checked); a server that offers none is
// refused, unless "TroubleShoot/smtpAllowPlainLoopback" allows a plain exchange with a
// server on this machine's loopback (tests, a local relay). No setting turns TLS off for
// any other server.
#include <QString>

namespace troubleshoot {

struct MailSettings {
    QString host;
    int port = 25;
    QString mailbox;  // sender, recipient and login
    QString password;
    bool allowPlainOnLoopback = false;  // "TroubleShoot/smtpAllowPlainLoopback"
    QString caFile;  // empty: the system's store
    int timeoutSeconds = 60;  // for each answer of the server and each stall of the data
};

enum class SendResult { Sent, ConnectFailed, LoginFailed, SendFailed };

// Whether a report can be mailed at all: a server and a mailbox are set.
bool hasMailbox(const MailSettings& s);

// Whether `host` names this machine's loopback ("localhost", 127.0.0.0/8, ::1).
bool isLoopbackHost(const QString& host);

// Whether the exchange with `s` may go without TLS.
bool plainAllowed(const MailSettings& s);

// The settings under "Modules/TroubleShoot/", with the build's defaults for what is unset.
MailSettings readMailSettings();

// Sends one message: `body` as its text part (none when empty), then the file at
// `attachment` (none when it does not exist) as "TroubleShoot.txt". Blocks for at most the
// time-outs of `s`; safe to call from any thread.
SendResult sendReport(const MailSettings& s, const QString& subject, const QString& body, const QString& attachment);
SendResult sendReport(const MailSettings& s, const QString& subject, const QString& attachment);

}  // namespace troubleshoot
