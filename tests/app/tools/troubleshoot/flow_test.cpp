// A whole trouble-shoot run as a user makes it: Help menu, intro pages, three No answers,
// the report form, and the report mailed over STARTTLS to the loopback sink.
#include <QFileInfo>
#include <QJsonArray>
#include <QLabel>
#include <QMovie>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include "app/tools/troubleshoot/page01.h"
#include "app/tools/troubleshoot/page02.h"
#include "app/tools/troubleshoot/page03.h"
#include "mimeparts.h"
#include "smtpsinkpeer.h"
#include "tests/support/prompts/promptresponder.h"
#include "ts_env.h"

namespace flowtest {

// One account plays every role here: the sink accepts it, the settings hold it as the user, and
// the mail is expected to name it in both From and To.
const char* const kUser = "reports@vexo.test";
const char* const kPassword = "Pw-flow-7781";

// Gives an empty array when the fixture can't be opened, so a missing file shows up as a mismatch
// with the attachment rather than as an error of its own.
QByteArray fixture(const char* name)
{
    QFile f(QStringLiteral(VS_SOURCE_DIR "/tests/app/tools/troubleshoot/fixtures/") + QString::fromLatin1(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Judges one widget: it must be visible if it is the shown one and hidden otherwise. Saying that a
// single page is up therefore takes one call per page.
bool onlyVisible(QWidget* w, QWidget* shown)
{
    return w->isVisible() == (w == shown);
}

TEST(TroubleShootFlow, UnknownHubErrorIsMailedOverStartTlsAndTheNextRunStartsAfresh)
{
    // Declared first so that it is destroyed last: the directory goes away with this object, and
    // the settings refer to the CA by file path.
    QTemporaryDir certs;
    tstest::TestCa ca;
    ASSERT_TRUE(tstest::makeCa(certs.path(), QStringLiteral("flow"), &ca));
    tstest::SmtpSink sink;
    // The sink must be started before the settings are filled in, as they take their port from it.
    ASSERT_TRUE(sink.start(QStringLiteral("normal"), &ca, QString::fromLatin1(kUser), QString::fromLatin1(kPassword)));

    tstest::Env env;
    env.setMail("smtpHost", QStringLiteral("127.0.0.1"));
    env.setMail("smtpPort", sink.port());
    env.setMail("smtpUser", QString::fromLatin1(kUser));
    env.setMail("smtpPassword", QString::fromLatin1(kPassword));
    env.setMail("smtpCaFile", ca.caFile);
    env.setMail("smtpTimeout", 60);
    PromptResponder responder;

    ASSERT_NE(env.helpItem(), nullptr);
    TroubleShootWizard* w = env.open();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->size(), QSize(620, 380));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Troubleshooting"));
    // These pointers are used again after the wizard is reopened at the end, which works because
    // the second open gives back the same window.
    auto* p1 = w->findChild<Page01*>();
    auto* p2 = w->findChild<Page02*>();
    auto* p3 = w->findChild<Page03*>();
    EXPECT_TRUE(p1->isVisible());
    EXPECT_FALSE(p2->isVisible() || p3->isVisible() || w->pictureLabel()->isVisible());

    w->nextButton()->click();
    EXPECT_TRUE(onlyVisible(p2, p2) && onlyVisible(p1, p2) && onlyVisible(p3, p2));
    EXPECT_TRUE(w->textLabel()->isVisible());
    EXPECT_TRUE(w->textLabel()->text().startsWith(QStringLiteral("It is suggested to start with modes")));
    w->nextButton()->click();
    EXPECT_TRUE(p3->isVisible() && !p2->isVisible());
    EXPECT_EQ(w->textLabel()->text(), QStringLiteral("Connect the Hub to your computer via the USB data cable."));
    w->nextButton()->click();
    EXPECT_TRUE(w->pictureLabel()->isVisible() && !p3->isVisible());
    EXPECT_FALSE(w->pictureLabel()->pixmap(Qt::ReturnByValue).isNull());
    EXPECT_EQ(w->textLabel()->text(), QStringLiteral("Click 'Next' to begin hardware troubleshooting."));

    w->nextButton()->click();
    ASSERT_TRUE(w->hubPage()->isVisible());
    EXPECT_EQ(w->hubPage()->questionLabel()->text(), QStringLiteral("Is Hub working (breathing status)?"));
    // The label must play the very movie object that TroubleShootObj hands out under this name; a
    // second copy of the animation would fail the pointer comparison.
    QMovie* breath = TroubleShootObj::instance()->movie(QStringLiteral("HubBreath"));
    EXPECT_EQ(w->hubPage()->ledLabel()->movie(), breath);
    EXPECT_EQ(breath->state(), QMovie::Running);
    EXPECT_TRUE(w->yesButton()->isVisible() && w->noButton()->isVisible() && !w->nextButton()->isVisible());

    // No moves on to steps 5 and 6, and the third No has no further question to go to, so the form
    // opens with the diagnosis for an unknown error.
    w->noButton()->click();
    EXPECT_EQ(w->step(), 5);
    w->noButton()->click();
    EXPECT_EQ(w->step(), 6);
    w->noButton()->click();
    MailGui* form = w->mailGui();
    ASSERT_TRUE(form->isVisible());
    EXPECT_EQ(form->tipLabel()->text(), QStringLiteral("Unknown Hub error. Please send report file to us."));

    form->opinionEdit()->setPlainText(QStringLiteral("cable is new"));
    // The expected box is registered before the send because it comes up while sendAndWait runs;
    // verify afterwards checks that it did.
    responder.expectMessage(QStringLiteral("Sent successfully!"), QMessageBox::Ok);
    ASSERT_TRUE(tstest::sendAndWait(form));
    responder.verify();

    const QList<QJsonObject> sessions = sink.sessions();
    ASSERT_EQ(sessions.size(), 1);
    const QJsonObject s = sessions[0];
    EXPECT_TRUE(s.value("tls").toBool());
    EXPECT_EQ(s.value("mechanism").toString(), QStringLiteral("PLAIN"));
    EXPECT_EQ(s.value("user").toString(), QString::fromLatin1(kUser));
    EXPECT_TRUE(s.value("authenticated").toBool());
    QStringList commands;
    for (const auto& c : s.value("commands").toArray())
        commands << c.toString();
    // indexOf gives -1 for a command that was never sent. Without STARTTLS this line could still
    // pass, as -1 is less than any real index, so the next line demands 0 or more. Without AUTH
    // PLAIN it fails, since no index is below -1.
    EXPECT_LT(commands.indexOf(QStringLiteral("STARTTLS")), commands.indexOf(QStringLiteral("AUTH PLAIN")));
    EXPECT_GE(commands.indexOf(QStringLiteral("STARTTLS")), 0);

    ASSERT_EQ(sink.messages(), QStringList{QStringLiteral("1.eml")});
    const tstest::Mail mail = tstest::parseMail(sink.message(QStringLiteral("1.eml")));
    EXPECT_EQ(mail.headers.value("from"), QByteArray("<reports@vexo.test>"));
    EXPECT_EQ(mail.headers.value("to"), QByteArray("<reports@vexo.test>"));
    EXPECT_EQ(mail.headers.value("subject"), QByteArray("SORBEL :Trouble Shoot Report"));
    // The text: the diagnosis and the answer to the last question; then the log.
    ASSERT_EQ(mail.parts.size(), 2);
    EXPECT_TRUE(mail.parts[0].headers.value("content-type").startsWith("text/plain"));
    // The body has to be decoded first: quoted-printable breaks long lines with an equals sign at
    // the end, which could split the sentence looked for.
    EXPECT_TRUE(tstest::fromQuotedPrintable(mail.parts[0].body)
                    .contains("Diagnosis: Unknown Hub error. Please send report file to us."))
        << mail.parts[0].body.toStdString();
    EXPECT_TRUE(tstest::fromQuotedPrintable(mail.parts[0].body)
                    .contains("Last question: Is Hub fast flashing (5Hz) continuously for more"));
    EXPECT_TRUE(tstest::fromQuotedPrintable(mail.parts[0].body).contains("Answer: NO"));
    const tstest::MailPart& part = mail.parts[1];
    EXPECT_TRUE(part.headers.value("content-disposition").contains("filename=\"TroubleShoot.txt\""));
    EXPECT_EQ(part.headers.value("content-type"), QByteArray("application/octet-stream"));
    EXPECT_EQ(part.headers.value("content-transfer-encoding"), QByteArray("base64"));
    // The log must arrive byte for byte as in the fixture; fromBase64 skips the line breaks of the
    // encoded body.
    EXPECT_EQ(QByteArray::fromBase64(part.body), fixture("hub-unknown-report.txt"));

    // After a successful send the log file is gone and both windows are closed. A failed send
    // leaves all three in place.
    EXPECT_FALSE(QFileInfo::exists(TroubleShootObj::logPath()));
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(w->isVisible());

    TroubleShootWizard* again = env.open();
    EXPECT_EQ(again, w);
    EXPECT_TRUE(p1->isVisible() && !w->hubPage()->isVisible() && !w->sorbelPage()->isVisible());
    EXPECT_EQ(w->step(), 1);
    EXPECT_TRUE(env.log().isEmpty());
    // Three clicks pass the intro pages and the fourth opens the first question, which is logged
    // as soon as it is shown. An exact match with that one line proves that nothing of the
    // previous run is left in the log.
    for (int i = 0; i < 4; ++i)
        w->nextButton()->click();
    EXPECT_EQ(env.log(), QByteArray("Is Hub working (breathing status)?\n"));
}

}  // namespace flowtest
