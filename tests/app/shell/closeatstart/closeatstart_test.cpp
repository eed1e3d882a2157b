// A close accepted while a box of start-up is open (the recording named on the command
// line went away before it could be opened): the event loop is skipped, the program still
// shuts down in order and ends with 0.
#include "tests/support/home/redirecthome.h"
#include "tests/support/isolate/ownnetwork.h"
#include "app/shell/application/mainwindow.h"
#include "app/shell/application/programrun.h"
#include "app/shell/application/vexoapplication.h"
#include "app/shell/feedback/prompts.h"
#include "app/shell/ytsettings.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QSettings>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <gtest/gtest.h>

namespace {

// Answers every box; at the first one it closes the main window, as a user would.
class ClosingHandler : public PromptHandler
{
public:
    PromptAnswer answer(const PromptRequest& request) override
    {
        texts.append(request.text);
        if (texts.size() == 1) {
            if (VexoApplication* app = VexoApplication::instance())
                if (MainWindow* w = app->mainWindowObject()) {
                    closed = w->close();
                    // the event loop of the box would run the close's posted work
                    QCoreApplication::processEvents();
                }
        }
        PromptAnswer a;
        a.button = QMessageBox::Ok;
        return a;
    }
    QStringList texts;
    bool closed = false;
};

QStringList traceTexts(const QString& path)
{
    QStringList out;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return out;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.count(' ') >= 2) out.append(QString::fromUtf8(line).section(QLatin1Char(' '), 2));
    return out;
}

TEST(CloseAtStart, CloseDuringAStartUpBoxSkipsTheLoopAndShutsDown)
{
    OWN_NETWORK_ADDRESS(host);
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString r = root.path();
    vstest::redirectHome(r);
    const QString trace = r + "/trace.txt";
    qputenv("VEXO_TRACE_FILE", trace.toUtf8());

    // the launch path is taken while the file exists and is gone when start-up opens it
    const QString take = r + "/GONE.raw";
    {
        QFile f(take);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    static QByteArray program("VexoSorbel"), path = take.toLocal8Bit();
    static char* argv[] = {program.data(), path.data(), nullptr};
    static int argc = 2;
    static VexoApplication* app = new VexoApplication(argc, argv);
    {
        YTSettings s;
        s.setValue(SettingsKey::EnableWelcomeShow, false);
        s.setValue(SettingsKey::EnableWizardShow, false);
        QUdpSocket probe;
        ASSERT_TRUE(probe.bind(QHostAddress(QHostAddress::LocalHost), 0));
        s.setValue(SettingsKey::SorbelHostAddress, QString::fromStdString(host));
        s.setValue(SettingsKey::SorbelHostPort, probe.localPort());
        s.sync();
    }
    ClosingHandler boxes;
    PromptHandler* previous = Prompts::setHandler(&boxes);
    // the file goes once the command line is read, before the devices start
    QObject::connect(app, &QCoreApplication::applicationNameChanged, [take] { QFile::remove(take); });

    const int result = runProgram(*app);
    Prompts::setHandler(previous);

    EXPECT_EQ(result, 0);
    EXPECT_EQ(boxes.texts, QStringList{"This file does not exist."});
    EXPECT_TRUE(boxes.closed);
    const QStringList steps = traceTexts(trace);
    EXPECT_TRUE(steps.contains("close accepted"));
    EXPECT_TRUE(steps.contains("shutdown solver released"));
    EXPECT_TRUE(steps.contains("shutdown members released"));
    EXPECT_TRUE(steps.contains("exit 0"));
    EXPECT_LT(steps.indexOf("close accepted"), steps.indexOf("shutdown closeFile 0"));
}

}  // namespace
