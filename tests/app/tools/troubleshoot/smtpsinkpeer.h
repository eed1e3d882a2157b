/*
 * makeCa writes keys and certificates into a folder and returns their paths, and SmtpSink hands
 * the certificate and key to a Python script run as a child process. start() has to succeed before
 * port() means anything. The script names its port on standard output and leaves its results as
 * files in a temporary folder. sessions(), messages() and message() read that folder afresh on
 * each call.
 */
#pragma once
// Runs tools/smtpsink on a free loopback port for one test, with a test CA and a server
// certificate made by the openssl command in the test's folder.
#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace tstest {

// A CA and a certificate for 127.0.0.1 signed by it.
struct TestCa {
    QString caFile;
    QString certFile;
    QString keyFile;
};

// True only for a normal exit with code 0 within 60 seconds; an openssl that cannot be started
// gives false as well.
inline bool runOpenssl(const QString& dir, const QStringList& args)
{
    QProcess p;
    p.setWorkingDirectory(dir);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("openssl"), args);
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Makes a CA named `name` in `dir` and a server certificate signed by it.
inline bool makeCa(const QString& dir, const QString& name, TestCa* out)
{
    const QString ca = name + QStringLiteral("-ca");
    const QString srv = name + QStringLiteral("-srv");
    {
        // The enclosing block closes this file, so its text is on disk before openssl reads it
        // through -extfile.
        QFile ext(QDir(dir).filePath(name + QStringLiteral(".ext")));
        if (!ext.open(QIODevice::WriteOnly))
            return false;
        ext.write("subjectAltName=IP:127.0.0.1,DNS:localhost\n");
    }
    // Each command runs only if the one before succeeded, since it needs its files: first the
    // self-signed CA, then the server's key and request, then the request signed by the CA. For
    // the name "a" the results are a-ca.pem, a-srv.key and a-srv.pem.
    const bool ok = runOpenssl(dir,
                        {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", ca + ".key", "-out", ca + ".pem",
                            "-days", "2", "-subj", "/CN=" + name + " test CA"}) &&
        runOpenssl(dir,
            {"req", "-newkey", "rsa:2048", "-nodes", "-keyout", srv + ".key", "-out", srv + ".csr", "-subj",
                "/CN=127.0.0.1"}) &&
        runOpenssl(dir,
            {"x509", "-req", "-in", srv + ".csr", "-CA", ca + ".pem", "-CAkey", ca + ".key", "-CAcreateserial", "-out",
                srv + ".pem", "-days", "2", "-extfile", name + ".ext"});
    // On failure *out is left as it was.
    if (!ok)
        return false;
    const QDir d(dir);
    *out = {d.filePath(ca + ".pem"), d.filePath(srv + ".pem"), d.filePath(srv + ".key")};
    return true;
}

class SmtpSink
{
public:
    // Starts the sink; `tls` null: no certificate, so STARTTLS is never offered.
    bool start(const QString& mode, const TestCa* tls, const QString& user, const QString& password)
    {
        if (!out_.isValid())
            return false;
        QStringList args{QStringLiteral(VS_SOURCE_DIR "/tools/smtpsink/smtpsink.py"), "--out", out_.path(), "--user",
            user, "--password", password, "--mode", mode, "--lifetime", "240"};
        if (tls)
            args << "--cert" << tls->certFile << "--key" << tls->keyFile;
        proc_.start(QStringLiteral("python3"), args);
        if (!proc_.waitForStarted(10000))
            return false;
        QElapsedTimer t;
        t.start();
        QByteArray line;
        // Waits in slices of 200 ms for up to 30 seconds, so a script that dies early is noticed
        // by the state check and not after the full time.
        while (t.elapsed() < 30000) {
            if (proc_.canReadLine() || proc_.waitForReadyRead(200)) {
                line += proc_.readLine();
                if (line.startsWith("PORT ")) {
                    // "PORT 40123" gives 40123. Text that is no number gives 0, which counts as a
                    // failed start.
                    port_ = line.mid(5).trimmed().toInt();
                    return port_ > 0;
                }
            }
            if (proc_.state() != QProcess::Running)
                return false;
        }
        return false;
    }
    ~SmtpSink()
    {
        // This body runs before the members are destroyed, so the script has been stopped by the
        // time out_ removes the folder.
        if (proc_.state() != QProcess::NotRunning) {
            proc_.kill();
            proc_.waitForFinished(5000);
        }
    }
    int port() const { return port_; }
    // The session records, in order.
    QList<QJsonObject> sessions() const
    {
        QList<QJsonObject> out;
        // Reads 1.json, 2.json and so on until a number is missing. A file that does not parse
        // adds an empty object, so list position n still belongs to file n + 1.
        for (int i = 1;; ++i) {
            QFile f(QDir(out_.path()).filePath(QStringLiteral("%1.json").arg(i)));
            if (!f.open(QIODevice::ReadOnly))
                break;
            out << QJsonDocument::fromJson(f.readAll()).object();
        }
        return out;
    }
    QByteArray message(const QString& name) const
    {
        // A file that cannot be opened gives the same empty result as an empty one.
        QFile f(QDir(out_.path()).filePath(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QStringList messages() const
    {
        // Sorted as text, which would put "10.eml" before "2.eml".
        return QDir(out_.path()).entryList({QStringLiteral("*.eml")}, QDir::Files, QDir::Name);
    }

private:
    QTemporaryDir out_;
    QProcess proc_;
    int port_ = 0;
};

}  // namespace tstest
