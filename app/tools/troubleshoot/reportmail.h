#pragma once
// Mails a trouble-shoot log to the report mailbox over SMTP (STARTTLS whenever offered).
#include <QString>

namespace troubleshoot {

struct MailSettings {
    QString host;
    int port = 25;
    QString mailbox;  // sender, recipient and login
    QString password;
    bool requireTls = false;
    QString caFile;  // empty: the system's store
    int timeoutSeconds = 60;  // for each answer of the server and each stall of the data
};

enum class SendResult { Sent, ConnectFailed, LoginFailed, SendFailed };

// The settings under "Modules/TroubleShoot/", with the build's defaults for what is unset.
MailSettings readMailSettings();

// Sends one message whose only part is the file at `attachment` (none when it does not
// exist), as "TroubleShoot.txt". Blocks for at most the time-outs of `s`.
SendResult sendReport(const MailSettings& s, const QString& subject, const QString& attachment);

}  // namespace troubleshoot
