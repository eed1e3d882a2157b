/*
 * Connects the actor list, the solver and the calibration files. When an actor is added, its own
 * file is tried first, then the built-in default for its sensor combination, and a complete record
 * is handed to the solver. Saving goes the other way, from the solver's record to the actor's
 * file.
 */
#include "zucore/solver/params/ytparametersmanager.h"

#include <QDebug>
#include <QFile>

#include "common/folders/savefile.h"
#include "common/xmlguard/xmlguard.h"
#include "resources/calibrationdata/calibrationdata_resources.h"
#include "zucore/solver/actorsolver.h"
#include "zucore/solver/params/actorfiles.h"
#include "zucore/solver/params/calibrationfile.h"

namespace zucore::solver {

namespace ytparams_impl {

bool readComplete(const QString& path, CalibrationData& out) {
    QByteArray bytes;
    QString why;
    if (!xmlguard::readFile(path, &bytes, &why)) {
        // A file that is simply absent gives no warning; only one that exists but was refused
        // does.
        if (QFile::exists(path))
            qWarning() << "calibration file refused:" << path << why;
        return false;
    }
    if (readCalibrationFile(bytes, out))
        return true;
    qDebug() << "incomplete calibration file ignored:" << path;
    return false;
}

}  // namespace ytparams_impl

YTParametersManager::YTParametersManager(QObject* parent) : QObject(parent) {
    // Done before registering, because actorAdded may need a built-in default.
    initCalibrationDataResources();
    ActorsManager::instance().addDelegate(this);
}

YTParametersManager::~YTParametersManager() { ActorsManager::instance().removeDelegate(this); }

QString YTParametersManager::defaultCalibrationResource(int mode) {
    static const char* const kFiles[5] = {"10-N L arm.xml", "11-N upper.xml", "31-N full.xml", "7-N lower.xml",
                                          "10-N R arm.xml"};
    // Modes 0 to 4 index the table, so mode 2 gives "31-N full.xml"; others give an empty path,
    // which loadCalibrationData takes as no default.
    if (mode < 0 || mode > 4) return QString();
    return QStringLiteral(":/calibrationdata/resources/calibrationdata/") + QLatin1String(kFiles[mode]);
}

bool YTParametersManager::saveCalibrationData(Actor* actor) {
    if (!actor) return false;
    const QString path = actorCalibrationFilePath(actor);
    if (path.isEmpty()) return false;
    const CalibrationData record = ActorSolver::instance().getCalibrationData(actor);
    if (!saveFileContents(path, writeCalibrationFile(record))) {
        qDebug() << "calibration file not written:" << path;
        return false;
    }
    return true;
}

bool YTParametersManager::loadCalibrationData(Actor* actor, CalibrationData& out) {
    if (!actor) return false;
    const QString path = actorCalibrationFilePath(actor);
    // An incomplete file falls through to the default instead of ending the load.
    if (!path.isEmpty() && QFile::exists(path) && ytparams_impl::readComplete(path, out)) return true;
    const QString fallback = defaultCalibrationResource(ActorSolver::instance().sensorCombinationMode(actor));
    if (!fallback.isEmpty() && ytparams_impl::readComplete(fallback, out)) return true;
    // A failed read may have filled part of `out`; the caller gets a zeroed record instead.
    out = CalibrationData{};
    return false;
}

void YTParametersManager::actorAdded(Actor* actor, ActorsManagerBase* list) {
    (void)list;
    CalibrationData record;
    if (loadCalibrationData(actor, record)) ActorSolver::instance().setCalibrationData(record, actor);
}

}  // namespace zucore::solver
