// Harvester: the SD-card import wizard. It runs only as the child of the capture program,
// which names its channel in "LocalServerName"; started any other way it says so (on stderr,
// and in a message box when there is a screen to show it on) and ends.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QMessageBox>
#include <QTranslator>
#include <cstdio>
#include <cstring>

#include "app/actorsetup/sensormap/solvercandidateactors.h"
#include "app/shell/appcomm/appcommchannel.h"
#include "app/shell/feedback/prompts.h"
#include "app/shell/testscript/testscript.h"
#include "app/shell/tracelog.h"
#include "common/folders/ytfoldermanager.h"
#include "harvester/rawfileoperator.h"
#include "harvester/testdrive.h"
#include "harvester/wizardpagemanager.h"
#include "platform/process/filesizelimit.h"
#include "sdcard/sdreader.h"
#include "zucore/solver/actorsmanager.h"
#include "zucore/solver/actorsolver.h"
#include "zucore/solver/coresolver.h"
#include "zucore/solver/playcontroller.h"

namespace {

// The solver's data folder: "CoreSolver" in the user's application-data folder.
QString solverDataFolder()
{
    return YTFolderManager::makeFolderPath(YTFolderManager::userAppDataFolder(), {QStringLiteral("CoreSolver")});
}

const char kAloneContext[] = "Harvester";
const char kAlone[] = QT_TRANSLATE_NOOP(
    "Harvester", "Harvester is started by Vexo Sorbel (File > Import...); it does not run on its own.");

bool hasScreen()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
        !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

// Started without its parent: the reason on stderr, and in a box for a user who started it
// from a file manager. Without a parent nobody names the language; the system's is used.
int endAlone(int argc, char** argv)
{
    std::fprintf(stderr, "%s\n", kAlone);
    if (!hasScreen())
        return 2;
    QApplication app(argc, argv);
    QTranslator translator;
    const QString lang =
        QLocale::system().name().startsWith(QLatin1String("zh")) ? QStringLiteral("zh_cn") : QStringLiteral("en_us");
    if (translator.load(
            QCoreApplication::applicationDirPath() + QStringLiteral("/lang/") + lang + QStringLiteral(".qm")))
        QCoreApplication::installTranslator(&translator);
    TestScript::installPrompts(QStringLiteral("harvester"));
    PromptRequest r;
    r.kind = PromptKind::Message;
    r.icon = QMessageBox::Information;
    r.title = QStringLiteral("Harvester");
    r.text = QCoreApplication::translate(kAloneContext, kAlone);
    r.buttons = QMessageBox::Ok;
    Prompts::ask(r);
    TraceLog::write(QStringLiteral("harvester exit 2 no parent"));
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    platform::ignoreFileSizeSignal();
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::printf("usage: Harvester (started by Vexo Sorbel through File > Import...)\n"
                        "The SD-card import program. It takes no options: the capture program starts it\n"
                        "with the name of its channel in LocalServerName and hands it the card folder,\n"
                        "the body-size profiles and the work directory. --help prints this text.\n");
            return 0;
        }
    }
    if (qEnvironmentVariableIsEmpty("LocalServerName"))
        return endAlone(argc, argv);
    QApplication app(argc, argv);
    TraceLog::write(QStringLiteral("harvester start"));
    AppCommChannel channel;
    if (!channel.connectToParent(std::string(), false)) {
        // Named a channel that is not its parent's: not started by a user, nothing to show.
        std::fprintf(stderr, "%s\n", kAlone);
        TraceLog::write(QStringLiteral("harvester exit 2 no parent"));
        return 2;
    }
    TraceLog::write(QStringLiteral("harvester parent check passed"));
    TestScript::installPrompts(QStringLiteral("harvester"));

    using namespace zucore::solver;
    // The play controller and the solver outlive the actor list at exit: made first, they
    // go last (the actor list leaves the solver's observers as it goes).
    PlayController::instance();
    CoreSolver::instance();
    ActorSolver::instance().initialize();
    ActorsManager::instance().initialize();
    CoreSolver::instance().initialize();
    SolverCandidateActors::install();
    const QByteArray data = QFile::encodeName(solverDataFolder());
    CoreSolver::instance().setDataFolders(data.constData(), data.constData());
    TraceLog::write(QStringLiteral("harvester solver ready"));

    SDReader* reader = SDReader::instance();
    RawFileOperator* converter = RawFileOperator::instance();
    int rc = 0;
    {
        WizardPageManager wizard(reader, converter);
        QObject::connect(&wizard, &QDialog::finished, &app, &QCoreApplication::quit, Qt::QueuedConnection);
        wizard.onInitChannel(&channel);
        if (!wizard.isClosed()) {
            wizard.show();
            TraceLog::write(QStringLiteral("harvester wizard shown"));
            if (TestScript::isActive()) {
                new WizardTestDrive(&wizard, TestScript::lines(QStringLiteral("harvester"), QStringLiteral("action")));
            }
            rc = app.exec();
        }
    }
    // The workers end before the solver goes; the channel goes last.
    for (QThread* t : {static_cast<QThread*>(reader), static_cast<QThread*>(converter)}) {
        t->quit();
        t->wait();
    }
    ActorsManager& list = ActorsManager::instance();
    while (list.actorCount() > 0)
        list.removeActor(list.actorAt(list.actorCount() - 1), false);
    CoreSolver::instance().release();
    TraceLog::write(QStringLiteral("harvester exit %1").arg(rc));
    return rc;
}
