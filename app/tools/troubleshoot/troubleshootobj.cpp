/*
 * Holds what the trouble-shooter keeps for the whole run: the movies and pictures, the history of
 * sub-flow steps and a pointer to the wizard. The constructor clears old logs and loads the
 * libraries, so this happens when instance is first called, not when the wizard opens. The wizard
 * pushes and pops the history while its pages fetch movies and pictures by name. The static folder
 * functions decide where the log lies and yield an empty path when no usable folder exists.
 */
#include "app/tools/troubleshoot/troubleshootobj.h"

#include "app/tools/troubleshoot/mailgui.h"
#include "app/tools/troubleshoot/troubleshootwizard.h"
#include "common/folders/ytfoldermanager.h"
#include "resources/troubleshoot/troubleshoot_resources.h"
#include "zusdk/zuuimanager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QMovie>

namespace {

const char* const kRoot = ":/troubleshoot/resources/troubleshoot/";

struct LibraryEntry {
    const char* name;
    const char* file;
};

// Movies and pictures are separate name spaces: "HubBreath" is a GIF here and a JPEG in kPictures,
// and the caller's choice of movie() or picture() decides which one it gets.
const LibraryEntry kMovies[] = {
    {"HubFastFlash", "HUB LED STATUS/5Hz-Flashing1.gif"},
    {"HubBreath", "HUB LED STATUS/Breathing1.gif"},
    {"SorbelBreath", "SORBEL LED STATUS/AllBreath.gif"},
    {"AllSlowFlash", "SORBEL LED STATUS/AllslowFlash1.gif"},
    {"PartSlowFlash", "SORBEL LED STATUS/partslowflash.gif"},
    {"RandomSlowFlash", "SORBEL LED STATUS/randomslowflash.gif"},
};

const LibraryEntry kPictures[] = {
    {"HubLightOff", "HUB LED STATUS/lightoff1.png"},
    {"AllSensorsLightOff", "SORBEL LED STATUS/alllightoff2.png"},
    {"ChangeNewUSBCable", "SORBEL LED STATUS/ChangeNewUSBCable.png"},
    {"SorbelConstLight", "SORBEL LED STATUS/const_light1.png"},
    {"ExchangeSorbelPosition", "SORBEL LED STATUS/exchangesorbelpos2.png"},
    {"HubFirstTimeConnectWifi", "SORBEL LED STATUS/firsttimeUseWIFI.png"},
    {"PartSorbelsLightOff", "SORBEL LED STATUS/partlightoff2.png"},
    {"ModuleDirectLinkHub", "SORBEL LED STATUS/partsorbeldirectlinkhub2.png"},
    {"SensorRandomLightOff", "SORBEL LED STATUS/randomlightoff2.png"},
    {"RemoveProblemSorbel", "SORBEL LED STATUS/removeproblemsorbel2.png"},
    {"AddInOnePiece", "SORBEL LED STATUS/addinonepiece.png"},
    {"ReplugUSB", "SORBEL LED STATUS/replughubUSB2.png"},
    {"RestartHubRouter", "SORBEL LED STATUS/restarthubrouter2.png"},
    {"WifiSSIDPassChanged", "SORBEL LED STATUS/wifissidpasswordchanged1.png"},
    {"HubBreath", "HUB LED STATUS/HubNormal.jpg"},
    {"HubFastFlash", "HUB LED STATUS/HubFastFlash.jpg"},
    {"SorbelBreath", "SORBEL LED STATUS/sorbelbreath.jpg"},
    {"HubOffBackground", "HUB LED STATUS/HubOff.jpg"},
    {"ConstLightBackground", "SORBEL LED STATUS/ConstLight.jpg"},
    {"PartSlowBackground", "SORBEL LED STATUS/PartSlow.jpg"},
    {"AllSlowFlash", "SORBEL LED STATUS/SorbelSlowFlash.jpg"},
    {"RandomSlowBackground", "SORBEL LED STATUS/RandomSlow.jpg"},
};

}  // namespace

TroubleShootObj* TroubleShootObj::instance()
{
    // Created with new and never deleted here, so it is not destroyed among the other statics at
    // exit.
    static TroubleShootObj* obj = new TroubleShootObj;
    return obj;
}

TroubleShootObj::TroubleShootObj()
{
    // Comes before fillLibraries, which loads from the ":/" resource paths.
    initTroubleshootResources();
    // The pages' fonts, on the fonts this system has.
    QFont::insertSubstitution(QStringLiteral("Arial Black"), QStringLiteral("Liberation Sans"));
    QFont::insertSubstitution(QStringLiteral("Arial Narrow"), QStringLiteral("Liberation Sans"));
    QFont::insertSubstitution(QStringLiteral("Calibri"), QStringLiteral("Carlito"));
    const QString folder = toolFolder();
    if (!folder.isEmpty())
        removeStaleLogs(folder);
    fillLibraries();
}

TroubleShootObj::~TroubleShootObj()
{
    // The movies have no QObject parent, so the map is their only owner; the pictures are held by
    // value.
    qDeleteAll(movies_);
}

void TroubleShootObj::fillLibraries()
{
    for (const LibraryEntry& e : kMovies) {
        auto* movie = new QMovie(QString::fromLatin1(kRoot) + QString::fromLatin1(e.file));
        // Keeps the decoded frames, so a looping LED animation is not decoded again on each round.
        movie->setCacheMode(QMovie::CacheAll);
        movies_.insert(QString::fromLatin1(e.name), movie);
    }
    for (const LibraryEntry& e : kPictures)
        pictures_.insert(
            QString::fromLatin1(e.name), QPixmap(QString::fromLatin1(kRoot) + QString::fromLatin1(e.file)));
}

void TroubleShootObj::showWizard(ZUApplication* app)
{
    ZUUIManager* ui = app ? app->uiManager() : nullptr;
    QWidget* main = ui ? ui->mainWindow() : nullptr;
    // The QPointer turns null when the main window deletes the wizard, so the next call makes a
    // new one instead of using a dead pointer. Closing the wizard only hides it, and it is then
    // reused.
    if (!wizard_)
        wizard_ = new TroubleShootWizard(this, main);
    // setWindowFlags hides a visible window, so the show() below is needed even when the wizard
    // was already open.
    wizard_->setWindowFlags(wizard_->windowFlags() &
        ~(Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowContextHelpButtonHint));
    wizard_->mailGui()->setLogPath();
    wizard_->setFixedSize(620, 380);
    wizard_->setWindowTitle(QCoreApplication::translate("QObject", "Troubleshooting"));
    if (main) {
        // Puts the wizard a quarter of the way into the main window: with left 100 and width 1200,
        // x is 100 + 300 = 400.
        const QRect g = main->geometry();
        wizard_->move(g.left() + g.width() / 4, g.top() + g.height() / 4);
    }
    wizard_->show();
    wizard_->raise();
}

void TroubleShootObj::pushStep(int subFlow, int step, bool diagnosis)
{
    history_.append(StepRecord{subFlow, step, diagnosis});
}

bool TroubleShootObj::popStep()
{
    if (history_.isEmpty())
        return false;
    history_.removeLast();
    return true;
}

// The pointer leads into the vector and is good only until the next push, pop or clear; copy what
// is needed before changing the history.
const TroubleShootObj::StepRecord* TroubleShootObj::currentStep() const
{
    return history_.isEmpty() ? nullptr : &history_.last();
}

void TroubleShootObj::clearHistory()
{
    history_.clear();
}

QMovie* TroubleShootObj::movie(const QString& name) const
{
    return movies_.value(name, nullptr);
}

// The address of a map entry can be handed out because the map is filled in the constructor and
// not changed afterwards.
const QPixmap* TroubleShootObj::picture(const QString& name) const
{
    auto it = pictures_.constFind(name);
    return it == pictures_.constEnd() ? nullptr : &it.value();
}

void TroubleShootObj::OnLanguageChanged()
{
    if (wizard_)
        wizard_->retranslate();
}

QString TroubleShootObj::toolFolder()
{
    const QString base = YTFolderManager::userAppDataFolder();
    if (base.isEmpty())
        return {};
    const QString folder = YTFolderManager::makeFolderPath(base, QStringList{QStringLiteral("TroubleShoot")});
    // A symbolic link is refused, since the permission change below and the deletion of old logs
    // would act on the folder it leads to.
    const QFileInfo info(folder);
    if (folder.isEmpty() || info.isSymLink() || !info.isDir())
        return {};
    // Done on every call, so a folder that already existed with wider rights is narrowed too.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return folder;
}

QString TroubleShootObj::logPath()
{
    const QString folder = toolFolder();
    return folder.isEmpty() ? QString() : QDir(folder).filePath(QStringLiteral("TroubleShoot.txt"));
}

void TroubleShootObj::removeStaleLogs(const QString& folder)
{
    // The listing does not descend into subfolders. "TroubleShoot.txt" and "TroubleShoot_1.txt"
    // match; "report.txt" does not.
    const QDir dir(folder);
    const QFileInfoList entries = dir.entryInfoList(
        {QStringLiteral("TroubleShoot*.txt")}, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& fi : entries) {
        // Only the tool's own regular files: a link may point anywhere.
        if (fi.isSymLink() || !fi.isFile())
            continue;
        QFile::remove(fi.absoluteFilePath());
    }
}
