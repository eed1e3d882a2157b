// The report mail against the loopback sink: every way a send can fail, what the user is
// told, what the log keeps, and that the password goes nowhere.
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>
#include <QElapsedTimer>
#include <QProgressBar>

#include "app/tools/troubleshoot/reportmail.h"
#include "mimeparts.h"
#include "smtpsinkpeer.h"
#include "ts_env.h"

namespace mailtest {

const char* const kUser = "reports@vexo.test";
// The password test searches logs, widgets and mail for this text, so it must not occur there for
// any other reason.
const char* const kPassword = "Zq9-distinct-Pw-4471";

// Two CAs for the whole suite: the sink's own and a stranger.
struct Cas {
    // Holds what makeCa writes for both CAs. As the object lives in a static, the directory stays
    // until the program ends.
    QTemporaryDir dir;
    tstest::TestCa trusted;
    tstest::TestCa stranger;
    bool ok = false;
    Cas()
    {
        // The second CA is made only if the first succeeded, and ok turns true only when both
        // exist. A constructor can't use ASSERT_TRUE, so each test that needs the CAs asserts ok
        // itself.
        ok = tstest::makeCa(dir.path(), QStringLiteral("trusted"), &trusted) &&
            tstest::makeCa(dir.path(), QStringLiteral("stranger"), &stranger);
    }
};

// Built at the first call and shared from then on, so the certificates are made once however many
// tests run.
Cas& cas()
{
    static Cas c;
    return c;
}

int freePort()
{
    // Port 0 lets the system pick an unused port. The server closes when the function returns, so
    // a client that connects there finds no listener.
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

// Points the settings at the sink and goes to a report form.
MailGui* reportForm(tstest::Env& env, int port, int timeout = 60)
{
    env.setMail("smtpHost", QStringLiteral("127.0.0.1"));
    env.setMail("smtpPort", port);
    env.setMail("smtpUser", QString::fromLatin1(kUser));
    env.setMail("smtpPassword", QString::fromLatin1(kPassword));
    // The client is always told to trust this CA, whatever the sink presents. That is what makes a
    // sink with the stranger's certificate fail.
    env.setMail("smtpCaFile", cas().trusted.caFile);
    env.setMail("smtpTimeout", timeout);
    // The mail settings are in place before the wizard opens, because without a mailbox its form
    // would save a file instead of sending. Three No answers then lead to the form.
    TroubleShootWizard* w = env.toQuestions();
    for (int i = 0; i < 3; ++i)
        w->noButton()->click();
    return w->mailGui();
}

// A session without a "commands" entry gives an empty list, since toArray turns a missing value
// into an empty array.
QStringList commandsOf(const QJsonObject& session)
{
    QStringList out;
    for (const auto& c : session.value("commands").toArray())
        out << c.toString();
    return out;
}

// One row of the table below: how the sink behaves, and what the user and the server should see as
// a result.
struct Failure {
    const char* name;
    const char* mode;  // sink mode; null: nothing listens
    char certificate;  // 't' the trusted CA's, 's' a stranger's, '-' none (no STARTTLS)
    // Written to smtpTimeout. The stalling row uses 2 so that its failure comes soon; the others
    // have 60 and are expected to fail for a different reason.
    int timeout;
    const char* told;
    // Whether the sink saw an AUTH command in any session. It tells a send that failed before the
    // login from one that failed at or after it, and is not looked at when no sink runs.
    bool authSeen;
};

// GoogleTest finds this function through the namespace of Failure and uses it to print the
// parameter. Without it the struct would be shown as raw bytes.
void PrintTo(const Failure& f, std::ostream* os)
{
    *os << f.name;
}

// Three messages cover all rows: no usable connection, a refused login, and a failure of the send
// itself. ServerStalls belongs to the last kind although no AUTH was seen, so "send failed!" does
// not imply that the login went through.
const Failure kFailures[] = {
    {"NoListener", nullptr, 't', 60, "Server connect failed!", false},
    {"LoginDenied", "deny-auth", 't', 60, "Log failed!", true},
    {"DataRejected", "reject-data", 't', 60, "send failed!", true},
    {"ServerStalls", "stall", 't', 2, "send failed!", false},
    {"CertificateOfAnotherCa", "normal", 's', 60, "Server connect failed!", false},
    // No STARTTLS offered: the exchange ends before the login.
    {"NoStartTlsOffered", "no-starttls", '-', 60, "Server connect failed!", false},
    {"NoStartTlsWithoutCertificate", "normal", '-', 60, "Server connect failed!", false},
    {"ClosedAfterData", "close-after-data", 't', 60, "send failed!", true},
};

// Adds nothing of its own; it only gives TEST_P a suite name and the parameter type.
class SendFailure : public ::testing::TestWithParam<Failure>
{
};

TEST_P(SendFailure, UserIsToldTheFormStaysAndTheLogKeepsTheBlock)
{
    const Failure& f = GetParam();
    ASSERT_TRUE(cas().ok);
    tstest::SmtpSink sink;
    int port = 0;
    if (f.mode) {
        // Any letter but 't' and 's' gives a null certificate, and the sink then can't offer
        // STARTTLS. For NoListener the letter has no effect, as this branch is skipped.
        const tstest::TestCa* cert = f.certificate == 't' ? &cas().trusted
            : f.certificate == 's'                        ? &cas().stranger
                                                          : nullptr;
        ASSERT_TRUE(
            sink.start(QString::fromLatin1(f.mode), cert, QString::fromLatin1(kUser), QString::fromLatin1(kPassword)));
        port = sink.port();
    } else {
        port = freePort();
    }
    tstest::Env env;
    MailGui* form = reportForm(env, port, f.timeout);
    ASSERT_TRUE(form->isVisible());
    // True here means that the send came to an end, not that it succeeded: every row of the table
    // fails and still has to pass this line.
    ASSERT_TRUE(tstest::sendAndWait(form));
    // The whole list is compared, so a second message box would fail the test as well.
    EXPECT_EQ(env.prompts.texts, QStringList{QString::fromLatin1(f.told)});
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(env.wizard()->isVisible());
    const QByteArray log = env.log();
    // One attempt writes one block, and the failure must not remove it. The block ends with the
    // version line and a rule of 50 dashes.
    EXPECT_EQ(log.count("User Opinion:"), 1);
    EXPECT_TRUE(log.endsWith("VexoVersion: 2.4.1.0\n" + QByteArray(50, '-') + "\n"));
    if (f.mode) {
        // One AUTH in any session is enough to set the flag, so the result doesn't depend on how
        // many connections the client made.
        bool auth = false;
        for (const QJsonObject& s : sink.sessions())
            for (const QString& c : commandsOf(s))
                auth = auth || c.startsWith(QLatin1String("AUTH"));
        EXPECT_EQ(auth, f.authSeen);
        // In close-after-data the sink may already have stored the message when it hangs up, so
        // only that mode may leave one behind. The user is still told that the send failed.
        EXPECT_TRUE(sink.messages().isEmpty() || QLatin1String(f.mode) == QLatin1String("close-after-data"));
    }
}

// The name of the row becomes the end of the test name, as in
// Modes/SendFailure.UserIsToldTheFormStaysAndTheLogKeepsTheBlock/NoListener. GoogleTest needs
// these names to be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Modes, SendFailure, ::testing::ValuesIn(kFailures),
    [](const ::testing::TestParamInfo<Failure>& i) { return std::string(i.param.name); });

// The password goes only over TLS. A plain exchange needs the setting that allows it, and
// even then only with a server on the loopback.
TEST(TroubleShootMail, WithoutStartTlsThePasswordIsSentOnlyWhenPlainIsAllowedOnLoopback)
{
    ASSERT_TRUE(cas().ok);
    tstest::SmtpSink sink;
    // No CA is passed, so the sink has nothing to speak TLS with.
    ASSERT_TRUE(
        sink.start(QStringLiteral("no-starttls"), nullptr, QString::fromLatin1(kUser), QString::fromLatin1(kPassword)));
    tstest::Env env;
    MailGui* form = reportForm(env, sink.port());
    // "smtpRequireTls", which older versions stored, turns nothing off.
    env.setMail("smtpRequireTls", false);
    ASSERT_TRUE(tstest::sendAndWait(form));
    EXPECT_EQ(env.prompts.texts, QStringList{QStringLiteral("Server connect failed!")});
    for (const QJsonObject& session : sink.sessions())
        for (const QString& c : commandsOf(session))
            EXPECT_FALSE(c.startsWith(QLatin1String("AUTH"))) << c.toStdString();
    EXPECT_TRUE(sink.messages().isEmpty());

    // Cleared so that the next comparison sees only the message of the second send. The form stays
    // open in between, so the changed setting has to be picked up at the time of sending.
    env.prompts.texts.clear();
    env.setMail("smtpAllowPlainLoopback", true);
    ASSERT_TRUE(tstest::sendAndWait(form));
    EXPECT_EQ(env.prompts.texts, QStringList{QStringLiteral("Sent successfully!")});
    const QList<QJsonObject> sessions = sink.sessions();
    ASSERT_FALSE(sessions.isEmpty());
    // The last session is the one that counts, since the refused attempt may have left its own in
    // the list. It must be logged in although it never switched to TLS.
    EXPECT_FALSE(sessions.last().value("tls").toBool());
    EXPECT_TRUE(sessions.last().value("authenticated").toBool());
    EXPECT_EQ(sink.messages().size(), 1);

    // The allowance never reaches a server elsewhere.
    troubleshoot::MailSettings s;
    s.allowPlainOnLoopback = true;
    // Counts as loopback: the whole 127 block and not just its first address, the name localhost,
    // and the IPv6 form. Another address, another name and an empty host are refused even with the
    // allowance on.
    const struct {
        const char* host;
        bool plain;
    } hosts[] = {{"127.0.0.1", true}, {"127.3.4.5", true}, {"localhost", true}, {"::1", true}, {"192.0.2.7", false},
        {"mail.example.org", false}, {"", false}};
    for (const auto& h : hosts) {
        s.host = QString::fromLatin1(h.host);
        EXPECT_EQ(troubleshoot::plainAllowed(s), h.plain) << h.host;
    }
    // The reverse case: a loopback host alone is not enough when the allowance is off. Both
    // conditions must hold.
    s.host = QStringLiteral("127.0.0.1");
    s.allowPlainOnLoopback = false;
    EXPECT_FALSE(troubleshoot::plainAllowed(s));
}

// A server that takes the message and then neither confirms nor closes: the window keeps
// answering, the form shows that it is busy, and the time-out ends the send as failed.
TEST(TroubleShootMail, AServerThatNeverConfirmsTheDataLeavesTheWindowAnswering)
{
    ASSERT_TRUE(cas().ok);
    tstest::SmtpSink sink;
    ASSERT_TRUE(sink.start(QStringLiteral("silent-after-data"), &cas().trusted, QString::fromLatin1(kUser),
        QString::fromLatin1(kPassword)));
    tstest::Env env;
    MailGui* form = reportForm(env, sink.port(), 2);
    int ticksWhileSending = 0;
    QTimer clock;
    // Counts a tick only while the form is sending, so ticks before the click or after the end
    // can't make the result look better than it is.
    QObject::connect(&clock, &QTimer::timeout, [&] {
        if (form->isSending())
            ++ticksWhileSending;
    });
    clock.start(20);
    form->sendButton()->click();
    // The click has returned and the send is still going on, so the work does not happen inside
    // the click handler.
    EXPECT_TRUE(form->isSending());
    EXPECT_TRUE(form->busyBar()->isVisible());
    EXPECT_FALSE(form->sendButton()->isEnabled());
    QElapsedTimer t;
    t.start();
    // The timer ticks only when events are processed, which this loop does itself. The limit of
    // 60000 ms just keeps a hanging send from blocking the test; the time-out of 2 should end it
    // long before.
    while (form->isSending() && t.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_FALSE(form->isSending());
    // The event loop ran while the mail was on its way: a clock of the GUI thread ticked then.
    EXPECT_GT(ticksWhileSending, 1);
    // At one tick every 20 ms, two seconds have room for about 100 ticks. Asking for more than one
    // leaves a slow machine plenty of slack, while a blocked window would hardly get any.
    EXPECT_EQ(env.prompts.texts, QStringList{QStringLiteral("send failed!")});
    EXPECT_FALSE(form->busyBar()->isVisible());
    EXPECT_TRUE(form->sendButton()->isEnabled());
    EXPECT_TRUE(form->isVisible());
}

// Without a mailbox the wizard says so before the first question, and the report form
// saves the report, its text and the log, to a file instead.
TEST(TroubleShootMail, WithoutAMailboxTheReportIsSavedAsAFile)
{
    tstest::Env env;
    QTemporaryDir dir;
    // The answer given to the file dialog. The dialog's title is recorded among the prompt texts,
    // which is why two texts are expected further down: the title, then the confirmation.
    env.prompts.savePath = QDir(dir.path()).filePath(QStringLiteral("report.txt"));
    // No mail setting has been written at this point, and that is what puts the wizard and the
    // form into their no-mailbox state.
    TroubleShootWizard* w = env.open();
    EXPECT_TRUE(w->mailNote()->isVisible());
    EXPECT_TRUE(w->mailNote()->text().contains(QStringLiteral("No report mailbox")));
    for (int i = 0; i < 4; ++i)
        w->nextButton()->click();
    for (int i = 0; i < 3; ++i)
        w->noButton()->click();
    MailGui* form = w->mailGui();
    ASSERT_TRUE(form->isVisible());
    EXPECT_EQ(form->sendButton()->text(), QStringLiteral("Save Report..."));
    EXPECT_TRUE(form->noMailboxLabel()->isVisible());
    EXPECT_TRUE(form->noMailboxLabel()->text().contains(QStringLiteral("No report mailbox")));
    form->opinionEdit()->setPlainText(QStringLiteral("cable is new"));
    // A plain click is enough, without sendAndWait: the file is written before click returns, so
    // the form is not sending afterwards.
    form->sendButton()->click();
    EXPECT_FALSE(form->isSending());
    ASSERT_EQ(env.prompts.texts.size(), 2);
    EXPECT_EQ(env.prompts.texts[0], QStringLiteral("Save trouble-shoot report"));
    EXPECT_EQ(env.prompts.texts[1], QStringLiteral("The report was saved to %1.").arg(env.prompts.savePath));
    QFile saved(env.prompts.savePath);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray report = saved.readAll();
    // The first two lines looked for belong to the report text, the other two to the log. Finding
    // all four shows that both halves were saved.
    EXPECT_TRUE(report.contains("Diagnosis: Unknown Hub error."));
    EXPECT_TRUE(report.contains("Answer: NO"));
    EXPECT_TRUE(report.contains("User Opinion:cable is new"));
    EXPECT_TRUE(report.contains("VexoVersion: 2.4.1.0"));
    EXPECT_FALSE(form->isVisible());

    // With a server and a mailbox set, the note is gone.
    env.setMail("smtpHost", QStringLiteral("127.0.0.1"));
    env.setMail("smtpUser", QString::fromLatin1(kUser));
    // Opening again makes the wizard look at the settings anew. Host and user are enough to remove
    // the note; no password has been set here.
    w = env.open();
    EXPECT_FALSE(w->mailNote()->isVisible());
}

TEST(TroubleShootMail, TwoFailedSendsAndOneSuccessMailThreeBlocksWithoutThePasswordAnywhere)
{
    ASSERT_TRUE(cas().ok);
    QTemporaryDir traceDir;
    const QString trace = QDir(traceDir.path()).filePath(QStringLiteral("trace.txt"));
    // Set before the environment and the first send, so that a trace written during either ends up
    // in this file.
    qputenv("VEXO_TRACE_FILE", trace.toLocal8Bit());
    // The message handler is a plain function pointer, so its lambda can't capture a local
    // variable; a static one can be reached without capturing. It outlives the test, hence the
    // clear for a repeated run.
    static QStringList captured;
    captured.clear();
    // The earlier handler is kept and put back after the last send, before the results are
    // checked.
    QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) { captured << m; });

    tstest::Env env;
    tstest::SmtpSink denying;
    ASSERT_TRUE(denying.start(
        QStringLiteral("deny-auth"), &cas().trusted, QString::fromLatin1(kUser), QString::fromLatin1(kPassword)));
    MailGui* form = reportForm(env, denying.port());
    form->opinionEdit()->setPlainText(QStringLiteral("first try"));
    // The form stays open after a failure, so it can simply send again. Each attempt adds a block
    // to the log, and the opinion is therefore found twice.
    ASSERT_TRUE(tstest::sendAndWait(form));
    ASSERT_TRUE(tstest::sendAndWait(form));
    EXPECT_EQ(env.prompts.texts, QStringList({QStringLiteral("Log failed!"), QStringLiteral("Log failed!")}));
    const QByteArray failedLog = env.log();
    EXPECT_EQ(failedLog.count("User Opinion:first try\n"), 2);

    // Every text the user can see while the form is open.
    QStringList shown;
    // allWidgets also returns hidden widgets, so this covers more than what is on the screen. The
    // texts are collected now, while the form is still open, and searched for the password at the
    // end.
    for (QWidget* wgt : QApplication::allWidgets()) {
        shown << wgt->windowTitle() << wgt->toolTip();
        if (auto* l = qobject_cast<QLabel*>(wgt))
            shown << l->text();
        if (auto* e = qobject_cast<QLineEdit*>(wgt))
            shown << e->text();
        if (auto* p = qobject_cast<QPlainTextEdit*>(wgt))
            shown << p->toPlainText() << p->placeholderText();
        if (auto* t = qobject_cast<QTextEdit*>(wgt))
            shown << t->toPlainText();
        if (auto* b = qobject_cast<QPushButton*>(wgt))
            shown << b->text();
    }

    tstest::SmtpSink accepting;
    ASSERT_TRUE(accepting.start(
        QStringLiteral("normal"), &cas().trusted, QString::fromLatin1(kUser), QString::fromLatin1(kPassword)));
    // Only the port changes; the open form uses it for its next send. That send succeeds and
    // carries the two failed blocks along with its own.
    env.setMail("smtpPort", accepting.port());
    ASSERT_TRUE(tstest::sendAndWait(form));
    qInstallMessageHandler(previous);
    qunsetenv("VEXO_TRACE_FILE");

    ASSERT_EQ(accepting.messages().size(), 1);
    const tstest::Mail mail = tstest::parseMail(accepting.message(accepting.messages()[0]));
    // A text part that carries the diagnosis and the last answer, then the log.
    ASSERT_EQ(mail.parts.size(), 2);
    EXPECT_TRUE(tstest::fromQuotedPrintable(mail.parts[0].body).contains("Diagnosis: "));
    EXPECT_TRUE(tstest::fromQuotedPrintable(mail.parts[0].body).contains("Answer: NO"));
    EXPECT_TRUE(tstest::fromQuotedPrintable(mail.parts[0].body).contains("User opinion: first try"));
    const QByteArray attached = QByteArray::fromBase64(mail.parts[1].body);
    // Two failed sends and one successful one make three blocks. That the attachment starts with
    // the earlier log shows that the third block was appended and the first two were left as they
    // were.
    EXPECT_EQ(attached.count("User Opinion:"), 3);
    EXPECT_EQ(attached.count("Last Answer:"), 3);
    EXPECT_TRUE(attached.contains(" -> NO\n"));
    EXPECT_TRUE(attached.startsWith(failedLog));

    const QByteArray secret(kPassword);
    EXPECT_FALSE(captured.join('\n').contains(QString::fromLatin1(kPassword)));
    QFile traceFile(trace);
    // The trace file need not exist. If nothing was written to it, there is nothing to search.
    if (traceFile.open(QIODevice::ReadOnly)) {
        EXPECT_FALSE(traceFile.readAll().contains(secret));
    }
    EXPECT_FALSE(failedLog.contains(secret));
    EXPECT_FALSE(accepting.message(accepting.messages()[0]).contains(secret));
    // The attachment is searched in decoded form too, because in the raw message the log is base64
    // and the password could not be recognised in it.
    EXPECT_FALSE(attached.contains(secret));
    EXPECT_FALSE(shown.join('\n').contains(QString::fromLatin1(kPassword)));
    // The settings file holds only what the test wrote; no default is written back.
    env.settings->remove(QStringLiteral("Modules/TroubleShoot/smtpPassword"));
    // sync writes the removal out and reads the file again, so a default stored by the program
    // would show up in the next line.
    env.settings->sync();
    EXPECT_FALSE(env.settings->contains(QStringLiteral("Modules/TroubleShoot/smtpPassword")));
}

TEST(TroubleShootMail, ManySendsAcrossModesLeaveNoSocketOpenAndALargeLogArrivesIntact)
{
    ASSERT_TRUE(cas().ok);
    // "normal" must stay first: the warm-up uses sink 0, and the loop below expects success from
    // index 0 and from no other.
    const char* modes[] = {"normal", "deny-auth", "reject-data", "close-after-data", "garbage", "no-starttls"};
    std::vector<std::unique_ptr<tstest::SmtpSink>> sinks;
    for (const char* m : modes) {
        sinks.emplace_back(new tstest::SmtpSink);
        ASSERT_TRUE(sinks.back()->start(
            QString::fromLatin1(m), &cas().trusted, QString::fromLatin1(kUser), QString::fromLatin1(kPassword)));
    }
    QTemporaryDir dir;
    const QString small = QDir(dir.path()).filePath(QStringLiteral("small.txt"));
    {
        // The inner block closes the file, and so flushes it, before sendReport reads it.
        QFile f(small);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("line\n");
    }
    // Linux lists one entry here for each open descriptor of the process. The listing itself needs
    // one as well, so the number is only good for comparing with another count taken the same way.
    auto openFds = [] {
        return QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size();
    };
    // The settings are filled in directly and sendReport is called without wizard or form. It
    // returns only when the outcome is known.
    troubleshoot::MailSettings s;
    s.host = QStringLiteral("127.0.0.1");
    s.mailbox = QString::fromLatin1(kUser);
    s.password = QString::fromLatin1(kPassword);
    s.caFile = cas().trusted.caFile;
    s.timeoutSeconds = 20;
    // Warm-up: the library's one-time state is not a leak of a send.
    s.port = sinks[0]->port();
    ASSERT_EQ(troubleshoot::sendReport(s, QStringLiteral("s"), small), troubleshoot::SendResult::Sent);
    const int before = openFds();
    // The six sinks take turns: i = 0, 6, 12 and so on up to 96 reach the normal one, which makes
    // 17 successes and 83 failures. Both kinds must give back their sockets.
    for (int i = 0; i < 100; ++i) {
        const size_t k = size_t(i) % sinks.size();
        s.port = sinks[k]->port();
        const troubleshoot::SendResult r = troubleshoot::sendReport(s, QStringLiteral("s"), small);
        EXPECT_EQ(r == troubleshoot::SendResult::Sent, k == 0) << modes[k];  // never plain
    }
    // Fewer descriptors than before are fine; more would mean that some send left one open. The
    // sinks are still alive, as they were at the first count.
    EXPECT_LE(openFds(), before);

    const QString big = QDir(dir.path()).filePath(QStringLiteral("big.txt"));
    QByteArray content;
    content.reserve(10 << 20);
    // Every line starts with its own number, so a lost, repeated or swapped piece changes the
    // content. The last line may run past the 10485760 bytes, and truncate cuts it to exactly that
    // size.
    for (int i = 0; content.size() < (10 << 20); ++i)
        content += QByteArray::number(i) + " ------ trouble-shoot line with some text\n";
    content.truncate(10 << 20);
    {
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    tstest::SmtpSink bigSink;
    ASSERT_TRUE(bigSink.start(
        QStringLiteral("normal"), &cas().trusted, QString::fromLatin1(kUser), QString::fromLatin1(kPassword)));
    s.port = bigSink.port();
    s.timeoutSeconds = 120;
    ASSERT_EQ(troubleshoot::sendReport(s, QStringLiteral("s"), big), troubleshoot::SendResult::Sent);
    const tstest::Mail mail = tstest::parseMail(bigSink.message(bigSink.messages().value(0)));
    // This call passes no report text, so the attachment is the only part. Mails sent from the
    // form have two.
    ASSERT_EQ(mail.parts.size(), 1);
    // Compared inside EXPECT_TRUE because EXPECT_EQ would try to print both arrays of ten
    // megabytes on a mismatch.
    EXPECT_TRUE(QByteArray::fromBase64(mail.parts[0].body) == content);
}

}  // namespace mailtest
