/*
 * Works out the path of an actor's parameter or calibration file from the actor's kind, sensor
 * type and combination mode, without opening the file. An empty string means there is no path, and
 * callers must check for it.
 */
#include "zucore/solver/params/actorfiles.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

#include "common/folders/safefilename.h"
#include "common/folders/ytfoldermanager.h"
#include "zucore/solver/actor.h"
#include "zucore/solver/actorsolver.h"
#include "zucore/solver/playcontroller.h"

namespace zucore::solver {

namespace actorfiles_impl {

// The device actor's file stem: "legacy_<index>", "sorbel_<hub>_<word>" or "".
QString deviceStem(Actor* actor) {
    switch (actor->sensorType()) {
    case 0:
        return QStringLiteral("legacy_%1").arg(actor->avatarIndex());
    case 1: {
        const int mode = ActorSolver::instance().sensorCombinationMode(actor);
        // Mode 2 ends the stem in "_fullbody"; a mode without a word leaves it ending in the bare
        // underscore.
        return QStringLiteral("sorbel_") + safeFileName(QString::fromStdString(actor->hubName())) +
               QLatin1Char('_') + combinationWord(mode);
    }
    default:
        return QString();
    }
}

QString deviceFile(BaseActor* base, const char* folderName, const QString& suffix) {
    auto* actor = dynamic_cast<Actor*>(base);
    if (!actor) return QString();
    const QString folder = YTFolderManager::makeFolderPath(YTFolderManager::userAppDataFolder(), {folderName});
    if (folder.isEmpty()) return QString();
    const QString path = folder + QLatin1Char('/') + deviceStem(actor) + suffix;
    // The second test also demands that the file sit directly in the folder: a stem containing a
    // slash could stay inside it yet land in a subfolder.
    if (!pathLiesInside(path, folder) || QFileInfo(path).absolutePath() != QDir(folder).absolutePath()) {
        qDebug() << "actor file outside its folder refused:" << path;
        return QString();
    }
    return path;
}

}  // namespace actorfiles_impl

QString combinationWord(int mode) {
    static const char* const kWords[5] = {"leftarm", "upperbody", "fullbody", "lowerbody", "rightarm"};
    return mode >= 0 && mode < 5 ? QLatin1String(kWords[mode]) : QString();
}

QString actorParameterFilePath(BaseActor* base) {
    auto* actor = dynamic_cast<Actor*>(base);
    if (!actor) return QString();
    if (actor->kind() == Actor::FileKind) {
        const std::string raw = PlayController::instance().filePath();
        // The last four bytes are taken as the extension: "walk.raw" becomes "walk" and then
        // "walk.xml". With four bytes or fewer no name would be left, so there is no path.
        if (raw.size() <= 4) return QString();
        return QString::fromLocal8Bit(raw.substr(0, raw.size() - 4).c_str()) + QStringLiteral(".xml");
    }
    return actorfiles_impl::deviceFile(actor, "DevParams", QStringLiteral("_param.xml"));
}

QString actorCalibrationFilePath(BaseActor* actor) {
    return actorfiles_impl::deviceFile(actor, "Calibration", QStringLiteral(".xml"));
}

}  // namespace zucore::solver
