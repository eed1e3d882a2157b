// The quick-start guide: a few pages on connecting, calibrating and recording. Started by
// the capture program, it connects back over "LocalServerName", asks for the language,
// installs the translation file it gets and exits when told to close.
#include "app/shell/appcomm/appcommchannel.h"
#include "app/shell/appcomm/baseappcommmsghandler.h"

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QTranslator>
#include <QVBoxLayout>
#include <QWizard>
#include <QWizardPage>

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

QWizardPage* makePage(const QString& title, const QString& text)
{
    auto* page = new QWizardPage;
    page->setTitle(title);
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(label);
    return page;
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("wizard"));
    app.setQuitOnLastWindowClosed(true);

    AppCommChannel channel;
    const bool started = channel.connectToParent(std::string(), true);
    if (!started) return 0;

    QWizard wizard;
    wizard.setObjectName(QStringLiteral("QuickStartGuide"));
    wizard.setWindowTitle(QObject::tr("Quick Start Guide"));
    wizard.addPage(makePage(QObject::tr("Connect"),
                            QObject::tr("Put on the sensors, switch the hub on and connect it over USB or Wi-Fi. "
                                        "The hub appears in the capture tool bar once it is found.")));
    wizard.addPage(makePage(QObject::tr("Calibrate"),
                            QObject::tr("Stand in the T pose, then the A pose and the S pose as the calibration "
                                        "dialog asks, keeping still until each pose completes.")));
    wizard.addPage(makePage(QObject::tr("Record"),
                            QObject::tr("Press Record in the capture tool bar, perform, and press Stop. The recording "
                                        "appears in the work directory and can be replayed and exported.")));

    QTranslator translator;
    BaseAppCommMsgHandler* handler = nullptr;
    if (AppCommChannel::Connection* parent = channel.childConnection()) {
        handler = new BaseAppCommMsgHandler(parent, &app);
        QObject::connect(handler, &BaseAppCommMsgHandler::Closed, &app, [] {
            trace(QStringLiteral("closed"));
            QCoreApplication::quit();
        });
        QObject::connect(handler, &BaseAppCommMsgHandler::LanguageChanged, &app, [&translator, &app](std::string path) {
            const QString file = QString::fromLatin1(path.c_str());
            trace(QStringLiteral("language %1").arg(file));
            if (QFileInfo(file).isFile() && translator.load(file)) app.installTranslator(&translator);
        });
        handler->queryLanguage();
    }
    wizard.show();
    trace(QStringLiteral("started"));
    const int rc = app.exec();
    trace(QStringLiteral("exit %1").arg(rc));
    return rc;
}
