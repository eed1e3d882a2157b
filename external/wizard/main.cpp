// The quick-start guide: a few pages on connecting, calibrating and recording. Started by
// the capture program, it connects back over "LocalServerName" and installs the translation
// file named after "--language" on its command line; without one it asks its parent for the
// language. It exits when told to close.
#include <cstdio>
#include <cstring>
#include "app/shell/appcomm/appcommchannel.h"
#include "app/shell/appcomm/baseappcommmsghandler.h"
#include "common/usage/usage.h"
#include "platform/process/filesizelimit.h"

#include <QApplication>
#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QStringList>
#include <QTranslator>
#include <QVBoxLayout>
#include <QWizard>
#include <QWizardPage>
#include <QWindow>
#include <memory>

namespace {

// One line to the test trace when "VEXO_TRACE_FILE" names a file.
void trace(const QString& text)
{
    const QByteArray path = qgetenv("VEXO_TRACE_FILE");
    if (path.isEmpty()) return;
    QFile f(QString::fromLocal8Bit(path));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append)) return;
    f.write(QByteArray::number(QDateTime::currentMSecsSinceEpoch()) + ' ' +
            QByteArray::number(QCoreApplication::applicationPid()) + " wizard " + text.toUtf8() + '\n');
}

struct GuidePage {
    QWizardPage* page;
    QLabel* label;
};

GuidePage makePage(QWizard* wizard)
{
    auto* page = new QWizardPage;
    auto* label = new QLabel;
    label->setWordWrap(true);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(label);
    wizard->addPage(page);
    return {page, label};
}

// Texts are set again once the program's language is installed, after the pages exist.
void setTexts(QWizard* wizard, const GuidePage& connect, const GuidePage& calibrate, const GuidePage& record)
{
    wizard->setWindowTitle(QObject::tr("Quick Start Guide"));
    wizard->setButtonText(QWizard::BackButton, QObject::tr("< &Back"));
    wizard->setButtonText(QWizard::NextButton, QObject::tr("&Next >"));
    wizard->setButtonText(QWizard::FinishButton, QObject::tr("&Finish"));
    wizard->setButtonText(QWizard::CancelButton, QObject::tr("Cancel"));
    connect.page->setTitle(QObject::tr("Connect"));
    connect.label->setText(
        QObject::tr("Put on the sensors, switch the hub on and connect it over USB or Wi-Fi. "
                    "The hub appears in the device list (Connect in the 3D view's tool bar) once it is "
                    "found."));
    calibrate.page->setTitle(QObject::tr("Calibrate"));
    calibrate.label->setText(QObject::tr("Stand still for the Steady pose, then stand in the A pose, the T pose and "
                                         "the S pose as the calibration dialog asks, keeping still until each pose "
                                         "completes."));
    record.page->setTitle(QObject::tr("Record"));
    record.label->setText(QObject::tr("Press Record in the 3D view's tool bar, perform, and press Stop. The recording "
                                      "appears in the work directory and can be replayed and exported."));
}

}  // namespace

namespace {

const char* const kUsage =
    "usage: wizard [--language FILE.qm] (started by Vexo Sorbel)\n"
    "The quick-start guide. The capture program starts it with the name of its channel in\n"
    "LocalServerName; started any other way it ends at once.\n"
    "  --language FILE.qm  the translation file to show the pages in; without it the guide asks\n"
    "                      the capture program for its language\n"
    "  --transient-for ID  the window (a native window id) the guide stays above\n"
    "  --help, -h          prints this text\n";

}  // namespace

int main(int argc, char** argv)
{
    platform::ignoreFileSizeSignal();
    if (usage::printedOnRequest(argc, argv, kUsage))
        return 0;
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("wizard"));
    app.setQuitOnLastWindowClosed(true);

    AppCommChannel channel;
    const bool started = channel.connectToParent(std::string(), true);
    if (!started) return 0;

    QWizard wizard;
    wizard.setObjectName(QStringLiteral("QuickStartGuide"));
    const GuidePage connectPage = makePage(&wizard);
    const GuidePage calibratePage = makePage(&wizard);
    const GuidePage recordPage = makePage(&wizard);
    const auto retranslate = [&] { setTexts(&wizard, connectPage, calibratePage, recordPage); };
    retranslate();

    QTranslator translator;
    const auto install = [&translator, &app, &retranslate](const QString& file) {
        trace(QStringLiteral("language %1").arg(file));
        if (QFileInfo(file).isFile() && translator.load(file)) {
            app.installTranslator(&translator);
            retranslate();
        }
    };
    // The language given on the command line needs no answer from the parent, which may be
    // busy with a notice of its own when the guide starts.
    const QStringList args = QCoreApplication::arguments();
    const int at = args.indexOf(QStringLiteral("--language"));
    const QString given = at > 0 ? args.value(at + 1) : QString();
    if (!given.isEmpty())
        install(given);
    BaseAppCommMsgHandler* handler = nullptr;
    if (AppCommChannel::Connection* parent = channel.childConnection()) {
        handler = new BaseAppCommMsgHandler(parent, &app);
        QObject::connect(handler, &BaseAppCommMsgHandler::Closed, &app, [] {
            trace(QStringLiteral("closed"));
            QCoreApplication::quit();
        });
        QObject::connect(handler, &BaseAppCommMsgHandler::LanguageChanged, &app,
            [&install](std::string path) { install(QFile::decodeName(QByteArray::fromStdString(path))); });
        if (given.isEmpty())
            handler->queryLanguage();
    }
    // Above the capture program's window: a window manager keeps a transient over its parent,
    // also when the guide comes up while that window is still being activated.
    const int parentAt = args.indexOf(QStringLiteral("--transient-for"));
    bool parentOk = false;
    const WId parentId = parentAt > 0 ? WId(args.value(parentAt + 1).toULongLong(&parentOk)) : WId(0);
    std::unique_ptr<QWindow> parentWindow;
    if (parentOk && parentId != 0) {
        parentWindow.reset(QWindow::fromWinId(parentId));
        wizard.winId();  // the native window, so that the parent can be set before it is shown
        if (parentWindow && wizard.windowHandle()) {
            wizard.windowHandle()->setTransientParent(parentWindow.get());
            trace(QStringLiteral("transient-for %1").arg(quint64(parentId)));
        }
    }
    wizard.show();
    wizard.raise();
    wizard.activateWindow();
    trace(QStringLiteral("started"));
    const int rc = app.exec();
    if (parentWindow && wizard.windowHandle())
        wizard.windowHandle()->setTransientParent(nullptr);
    trace(QStringLiteral("exit %1").arg(rc));
    return rc;
}
