/*
 * Reads the report mailbox's settings and mails one trouble-shoot report with libcurl.
 * readMailSettings starts from the build's values and lets the program's settings replace them;
 * the filled MailSettings then goes to the checks and to sendReport. sendReport builds the message
 * on its own easy handle, blocks the calling thread for the transfer and turns libcurl's code into
 * a SendResult. Apart from libcurl's one-time start-up, no state is kept between sends.
 */
#include "app/tools/troubleshoot/reportmail.h"

#include "zusdk/zuapplication.h"
#include "zusdk/zusettings.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>

#include <curl/curl.h>

#include <memory>

#ifndef VS_REPORT_SMTP_HOST
#define VS_REPORT_SMTP_HOST ""
#endif
#ifndef VS_REPORT_MAILBOX
#define VS_REPORT_MAILBOX ""
#endif
#ifndef VS_REPORT_PASSWORD
#define VS_REPORT_PASSWORD ""
#endif

namespace troubleshoot {
namespace {

constexpr long kConnectTimeoutSeconds = 10;

struct CurlDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
    void operator()(curl_mime* m) const { curl_mime_free(m); }
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

// A function-local static is initialised once even when several threads arrive together, so
// curl_global_init runs a single time and is over before sendReport makes its handle.
void initCurlOnce()
{
    static const bool done = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    (void)done;
}

// A server without STARTTLS, where TLS is required, ends in CURLE_USE_SSL_FAILED and so counts as
// ConnectFailed, like an unknown host. A time-out has no case of its own and falls to SendFailed,
// even one while connecting.
SendResult classify(CURLcode rc)
{
    switch (rc) {
    case CURLE_OK:
        return SendResult::Sent;
    case CURLE_URL_MALFORMAT:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_USE_SSL_FAILED:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_ISSUER_ERROR:
        return SendResult::ConnectFailed;
    case CURLE_LOGIN_DENIED:
        return SendResult::LoginFailed;
    default:
        return SendResult::SendFailed;
    }
}

}  // namespace

MailSettings readMailSettings()
{
    MailSettings s;
    s.host = QString::fromUtf8(VS_REPORT_SMTP_HOST);
    s.mailbox = QString::fromUtf8(VS_REPORT_MAILBOX);
    s.password = QString::fromUtf8(VS_REPORT_PASSWORD);
    ZUApplication* app = ZUApplication::instance();
    ZUSettings* settings = app ? app->settings() : nullptr;
    if (!settings)
        return s;
    // Only read: a default is never written back.
    settings->getString(QStringLiteral("TroubleShoot/smtpHost"), &s.host);
    settings->getString(QStringLiteral("TroubleShoot/smtpUser"), &s.mailbox);
    settings->getString(QStringLiteral("TroubleShoot/smtpPassword"), &s.password);
    settings->getString(QStringLiteral("TroubleShoot/smtpCaFile"), &s.caFile);
    // One variable serves both integers, so each value is used only after its own getInt has
    // returned true. Ports 1 to 65535 are taken; 0 or 65536 leaves the default 25.
    int value = 0;
    if (settings->getInt(QStringLiteral("TroubleShoot/smtpPort"), &value) && value > 0 && value < 65536)
        s.port = value;
    // Zero must not get through: libcurl reads a low-speed time of 0 as no stall limit.
    if (settings->getInt(QStringLiteral("TroubleShoot/smtpTimeout"), &value) && value > 0)
        s.timeoutSeconds = value;
    bool flag = false;
    if (settings->getBool(QStringLiteral("TroubleShoot/smtpAllowPlainLoopback"), &flag))
        s.allowPlainOnLoopback = flag;
    return s;
}

bool hasMailbox(const MailSettings& s)
{
    // Blanks alone count as unset. The password is not looked at, so an empty one still passes.
    return !s.host.trimmed().isEmpty() && !s.mailbox.trimmed().isEmpty();
}

bool isLoopbackHost(const QString& host)
{
    const QString h = host.trimmed();
    if (h.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    QHostAddress address;
    return address.setAddress(h) && address.isLoopback();
}

bool plainAllowed(const MailSettings& s)
{
    return s.allowPlainOnLoopback && isLoopbackHost(s.host);
}

SendResult sendReport(const MailSettings& s, const QString& subject, const QString& attachment)
{
    return sendReport(s, subject, QString(), attachment);
}

SendResult sendReport(const MailSettings& s, const QString& subject, const QString& body, const QString& attachment)
{
    if (s.host.trimmed().isEmpty())
        return SendResult::ConnectFailed;
    initCurlOnce();
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl)
        return SendResult::SendFailed;
    CURL* c = curl.get();

    const QByteArray url = QStringLiteral("smtp://%1:%2").arg(s.host.trimmed()).arg(s.port).toUtf8();
    const QByteArray mailbox = s.mailbox.toUtf8();
    const QByteArray password = s.password.toUtf8();
    const QByteArray angle = "<" + mailbox + ">";
    const QByteArray caFile = QFile::encodeName(s.caFile);

    // Never verbose: the exchange carries the login.
    curl_easy_setopt(c, CURLOPT_VERBOSE, 0L);
    // Keeps libcurl from using signals for its time-outs, which matters when the send runs off the
    // main thread.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    // The password and the log never cross the network in the clear: without STARTTLS the
    // exchange ends before the login (only a loopback server may be allowed plain).
    curl_easy_setopt(c, CURLOPT_USE_SSL, long(plainAllowed(s) ? CURLUSESSL_TRY : CURLUSESSL_ALL));
    // Where TLS is used, the certificate must both chain to a known authority and carry the
    // server's name; if either check fails, the exchange ends before the login.
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!s.caFile.isEmpty())
        curl_easy_setopt(c, CURLOPT_CAINFO, caFile.constData());
    curl_easy_setopt(c, CURLOPT_USERNAME, mailbox.constData());
    curl_easy_setopt(c, CURLOPT_PASSWORD, password.constData());
    curl_easy_setopt(c, CURLOPT_LOGIN_OPTIONS, "AUTH=PLAIN");
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, angle.constData());
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
    // Each answer of the server, and the data while it moves, are bounded; the whole send is
    // not, so a large log over a slow line is not cut off while it still moves.
    curl_easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT, long(s.timeoutSeconds));
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, long(s.timeoutSeconds));

    // libcurl keeps only pointers to this list, the header list and the mime tree, so all three
    // must live until curl_easy_perform returns. The strings set above are copied.
    std::unique_ptr<curl_slist, CurlDeleter> rcpt(curl_slist_append(nullptr, angle.constData()));
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, rcpt.get());

    const QByteArray from = "From: " + angle;
    const QByteArray to = "To: " + angle;
    const QByteArray subj = "Subject: " + subject.toUtf8();
    curl_slist* headers = curl_slist_append(nullptr, from.constData());
    headers = curl_slist_append(headers, to.constData());
    headers = curl_slist_append(headers, subj.constData());
    std::unique_ptr<curl_slist, CurlDeleter> headerList(headers);
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headerList.get());

    std::unique_ptr<curl_mime, CurlDeleter> mime(curl_mime_init(c));
    QByteArray text = body.toUtf8();
    // Existing CR LF pairs are folded first so that no CR is doubled: "a\r\nb\nc" becomes
    // "a\nb\nc" and then "a\r\nb\r\nc".
    text.replace("\r\n", "\n");
    text.replace('\n', "\r\n");  // the lines of a mail end in CR LF
    if (!text.isEmpty()) {
        curl_mimepart* part = curl_mime_addpart(mime.get());
        curl_mime_data(part, text.constData(), size_t(text.size()));
        curl_mime_type(part, "text/plain; charset=utf-8");
        curl_mime_encoder(part, "quoted-printable");
    }
    const QByteArray path = QFile::encodeName(attachment);
    // Without a file the mail still goes out, just with no attachment. libcurl reads the content
    // during the transfer, not here.
    if (!attachment.isEmpty() && QFileInfo(attachment).isFile()) {
        curl_mimepart* part = curl_mime_addpart(mime.get());
        curl_mime_filedata(part, path.constData());
        // Has to follow curl_mime_filedata, which sets the part's name to that of the file on
        // disk.
        curl_mime_filename(part, "TroubleShoot.txt");
        curl_mime_type(part, "application/octet-stream");
        curl_mime_encoder(part, "base64");
    }
    curl_easy_setopt(c, CURLOPT_MIMEPOST, mime.get());

    return classify(curl_easy_perform(c));
}

}  // namespace troubleshoot
