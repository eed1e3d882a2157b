#include "harvester/rawfileoperator.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaMethod>
#include <QMutexLocker>
#include <QStringList>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <utility>
#include <vector>

#include "common/bonenames/bonenames.h"
#include "harvester/actorinfo.h"
#include "harvester/bodydimension.h"
#include "harvester/capturepieces.h"
#include "harvester/rawtargetpath.h"
#include "sdcard/sdreader.h"
#include "zucore/comm/clock.h"
#include "zucore/comm/internal/records.h"
#include "zucore/solver/actorsmanager.h"
#include "zucore/solver/baseexporter.h"
#include "zucore/solver/coresolver.h"
#include "zucore/solver/joinsensormap.h"
#include "zucore/solver/rawdataexport.h"
#include "zucore/solver/rawfileinfo.h"
#include "zucore/solver/takehold.h"

using namespace zucore::solver;

namespace {

// The Kova family's built-in sensor map, sensor id to joint.
JoinSensorMap::SensorMap kovaSensorMap()
{
    JoinSensorMap* map = CoreSolver::instance().joinSensorMap(1);
    if (!map)
        return {};
    if (map->sensorMap().empty())
        map->updateSensorMap();
    return map->sensorMap();
}

bool isZero(const zucore::comm::kova::HWCP_VERSION& v)
{
    return v.field[0] == 0 && v.field[1] == 0 && v.field[2] == 0 && v.field[3] == 0;
}

// Whether the solver's file `path`, held open in `hold`, was removed (or moved away from
// under its name) while it was written.
bool takenAway(const TakeHold& hold, const std::string& path)
{
    struct stat st;
    return hold.isHeld() && (hold.removed() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode));
}

// Saves what `hold` keeps under a free hidden name beside `target`: its path, or empty with
// the system's error number in `error`.
std::string saveBeside(const TakeHold& hold, const QString& target, int* error)
{
    const QFileInfo t(target);
    for (int n = 0; n < 100; ++n) {
        const std::string path =
            QFile::encodeName(t.dir().filePath(QStringLiteral(".%1.held%2").arg(t.fileName()).arg(n))).toStdString();
        if (hold.saveTo(path, error))
            return path;
        if (*error != EEXIST)
            break;
    }
    return std::string();
}

}  // namespace

RawFileOperator* RawFileOperator::instance()
{
    static RawFileOperator* op = [] {
        auto* o = new RawFileOperator(SDReader::instance());
        o->moveToThread(o);
        return o;
    }();
    return op;
}

RawFileOperator::RawFileOperator(SDReader* reader, QObject* parent)
    : QThread(parent)
    , reader_(reader)
    , clock_(&zucore::comm::internal::steadyClock())
{
    ActorSolver::instance().addCalibrationDelegate(this);
}

RawFileOperator::~RawFileOperator()
{
    {
        // A conversion waiting for an answer stops.
        std::lock_guard<std::mutex> lock(answerMutex_);
        ending_ = true;
    }
    answerChanged_.notify_all();
    ActorSolver::instance().removeCalibrationDelegate(this);
    quit();
    if (QThread::currentThread() != this)
        wait();
}

void RawFileOperator::setRecordingStartedHook(std::function<void(const std::string&)> hook)
{
    recordingStarted_ = std::move(hook);
}

void RawFileOperator::setClock(const zucore::comm::internal::Clock* clock)
{
    clock_ = clock ? clock : &zucore::comm::internal::steadyClock();
}

void RawFileOperator::createActor(const QString& name)
{
    {
        QMutexLocker lock(&mutex_);
        actorName_ = name;
    }
    ActorsManager::instance().addActor(new ActorInfo, true);
}

QString RawFileOperator::actorName() const
{
    QMutexLocker lock(&mutex_);
    return actorName_;
}

void RawFileOperator::placeSensors(const QVector<char>& sensorIds)
{
    std::vector<uint8_t> ids;
    for (char c : sensorIds)
        ids.push_back(static_cast<uint8_t>(c));
    JoinSensorMap::SensorMap copy = kovaSensorMap();
    const bool ambiguous = CoreSolver::autoMapSensors(ids, copy);
    QVector<int> joints;
    QVector<char> bound;
    Actor* actor = ActorsManager::instance().currentActor();
    for (const auto& entry : copy) {
        if (std::find(ids.begin(), ids.end(), entry.first) == ids.end())
            continue;
        if (actor)
            ActorSolver::instance().bindSensor(entry.second, entry.first, actor);
        bound.append(static_cast<char>(entry.first));
        joints.append(entry.second);
    }
    QMutexLocker lock(&mutex_);
    boundJoints_ = joints;
    boundIds_ = bound;
    ambiguous_ = ambiguous;
}

QVector<int> RawFileOperator::boundJoints() const
{
    QMutexLocker lock(&mutex_);
    return boundJoints_;
}

QVector<char> RawFileOperator::boundSensorIds() const
{
    QMutexLocker lock(&mutex_);
    return boundIds_;
}

bool RawFileOperator::placementAmbiguous() const
{
    QMutexLocker lock(&mutex_);
    return ambiguous_;
}

void RawFileOperator::progress(Actor* actor, double value)
{
    if (!actor || actor != converting_.load())
        return;
    // The solver reports -1 for a pose whose sensors turned while it was held.
    if (value >= 1.0)
        poseOutcome_.store(PoseOutcome::Taken);
    else if (value < 0)
        poseOutcome_.store(PoseOutcome::Refused);
}

RawFileOperator::PoseOutcome RawFileOperator::waitForPose(int pose, QString* reason)
{
    const int64_t start = clock_->nowMs();
    PoseOutcome outcome;
    while ((outcome = poseOutcome_.load()) == PoseOutcome::Pending) {
        if (clock_->nowMs() - start >= kPoseTimeoutMs) {
            static const char* const names[3] = {QT_TR_NOOP("The T-pose calibration did not complete."),
                QT_TR_NOOP("The A-pose calibration did not complete."),
                QT_TR_NOOP("The S-pose calibration did not complete.")};
            *reason = tr(names[pose]);
            return PoseOutcome::Pending;
        }
        clock_->sleepMs(2);
    }
    return outcome;
}

void RawFileOperator::answerRefusedPoses(bool importWithout)
{
    {
        std::lock_guard<std::mutex> lock(answerMutex_);
        answer_ = importWithout ? Answer::ImportWithout : Answer::Stop;
    }
    answerChanged_.notify_all();
}

bool RawFileOperator::askImportWithout(const QString& details, bool uncalibrated)
{
    if (!isSignalConnected(QMetaMethod::fromSignal(&RawFileOperator::sig_PosesRefused)))
        return false;
    std::unique_lock<std::mutex> lock(answerMutex_);
    answer_ = Answer::None;
    lock.unlock();
    emit sig_PosesRefused(details, uncalibrated);
    lock.lock();
    // No time limit: the user reads which pose moved and decides.
    answerChanged_.wait(lock, [this] { return answer_ != Answer::None || ending_; });
    return answer_ == Answer::ImportWithout && !ending_;
}

void RawFileOperator::fail(const QString& reason, const std::string& solverFile)
{
    converting_.store(nullptr);
    if (!solverFile.empty())
        QFile::remove(QFile::decodeName(QByteArray::fromStdString(solverFile)));
    qDebug().noquote() << "RawFileOperator: conversion failed:" << reason;
    emit sig_ImportFailed(reason);
    emit sig_Importend();
}

void RawFileOperator::failShortened(const QString& fileName, const std::string& solverFile, const RawExportFault& fault)
{
    // What was written before the failed write stays where the solver wrote it: the save
    // folder gets no take that looks whole.
    const QString kept = QDir::toNativeSeparators(QFile::decodeName(QByteArray::fromStdString(solverFile)));
    const QString reason = QString::fromLocal8Bit(fault.reason.c_str());
    if (fault.closed)
        fail(tr("The conversion of %1 stopped because its file could not be written: %2. The first %3 s of the "
                "take (%4 frames, %5 bytes) are kept in %6.")
                 .arg(fileName, reason,
                     QString::number(fault.frequency > 0 ? double(fault.frames) / fault.frequency : 0.0, 'f', 1),
                     QString::number(fault.frames), QString::number(fault.bytes), kept),
            std::string());
    else
        fail(tr("The conversion of %1 stopped because its file could not be written: %2. What was written (%3 "
                "bytes) could not be closed as a take; it is kept in %4 and opens only as far as it is whole.")
                 .arg(fileName, reason, QString::number(fault.bytes), kept),
            std::string());
}

void RawFileOperator::onStartImportFile(
    QString strDir, QString fileName, QString newFileName, BodyDimension* bodySize, int tag)
{
    ActorSolver& solver = ActorSolver::instance();
    Actor* actor = ActorsManager::instance().currentActor();
    // A share of the recording: renaming, refilling or freeing the reader's table meanwhile
    // does not take its buffers away.
    const QSharedPointer<const SDData> rec = reader_ ? reader_->recording(fileName) : QSharedPointer<const SDData>();
    const QString target = rawTargetPath(strDir, newFileName);
    if (!actor)
        return fail(tr("There is no actor to convert the recording with."), std::string());
    if (!rec)
        return fail(tr("The recording %1 is no longer available.").arg(fileName), std::string());
    if (target.isEmpty())
        return fail(tr("The file name is invalid!"), std::string());
    if (rec->sensorIds().isEmpty())
        return fail(tr("The recording %1 lists no sensors.").arg(fileName), std::string());
    if (rec->dataFrequency() == 0)
        return fail(tr("The recording %1 has no data frequency.").arg(fileName), std::string());

    converting_.store(actor);
    // 1. Body size.
    float dims[12];
    BodyDimension defaults;
    (bodySize ? bodySize : &defaults)->solverDimensions(dims);
    BoneDimensions bone;
    std::copy(dims, dims + 12, bone.values);
    solver.setBoneDimensions(bone, actor);
    emit sig_SetBarValue(1);

    // 2. Binding by the built-in map, frequency, ranges and props, work mode. A sensor that
    // already sits on a joint stays there: the user may have moved it on the candidate page.
    const QVector<char> ids = rec->sensorIds();
    auto listed = [&ids](uint8_t id) { return ids.contains(static_cast<char>(id)); };
    for (const auto& entry : kovaSensorMap())
        if (listed(entry.first) && solver.getBoneIndexBySensorId(entry.first, actor) < 0)
            solver.bindSensor(entry.second, entry.first, actor);
    solver.setDataAcquisitionFrequency(static_cast<int>(qMin<uint32_t>(rec->dataFrequency(), 0xFFFF)), actor);
    // Ranges and props follow where each sensor sits now: the user may have moved sensors of
    // the automatic placement on the candidate page.
    for (char c : boundSensorIds()) {
        const uint8_t id = static_cast<uint8_t>(c);
        const int joint = solver.getBoneIndexBySensorId(id, actor);
        if (joint < 0)
            continue;
        if (joint >= 160 && joint <= 164)
            solver.setPropSensor(joint, id, actor);
        const zucore::comm::kova::HWCP_VERSION version = reader_->sensorVersion(fileName, id);
        const int range =
            isZero(version) ? solver.defaultAcceleratorRange() : zucore::comm::kova::acceleratorRangeFor(version);
        if (solver.getSensorAcceleratorType(joint, actor) != range)
            solver.setSensorAcceleratorType(joint, range, actor);
    }
    solver.setSensorCombinationMode(tag, actor);
    emit sig_SetBarValue(1);

    // 3. Calibration: A, S, then T; a pose the sensors cannot give is skipped, and so is one
    // the solver refused because its sensors turned, when the user agrees.
    solver.resetCalibrationSteps(actor);
    const struct {
        int pose;
        SDData::Part part;
    } poses[3] = {{1, SDData::APose}, {2, SDData::SPose}, {0, SDData::TPose}};
    static const char* const refusedTexts[3] = {
        QT_TR_NOOP("The T-pose was refused: these sensors turned while it was held: %1."),
        QT_TR_NOOP("The A-pose was refused: these sensors turned while it was held: %1."),
        QT_TR_NOOP("The S-pose was refused: these sensors turned while it was held: %1.")};
    // A pose refused because it was taken in the stance of one before it; in this order only
    // S after A, and T after A or S, can be.
    static const struct {
        int pose, earlier;
        const char* text;
    } sameStanceTexts[] = {
        {2, 1,
            QT_TR_NOOP("The S-pose was refused: it was taken in the same stance as the A-pose; these sensors did "
                       "not turn between the two: %1.")},
        {0, 1,
            QT_TR_NOOP("The T-pose was refused: it was taken in the same stance as the A-pose; these sensors did "
                       "not turn between the two: %1.")},
        {0, 2,
            QT_TR_NOOP("The T-pose was refused: it was taken in the same stance as the S-pose; these sensors did "
                       "not turn between the two: %1.")}};
    QStringList refused;
    int taken = 0;
    for (const auto& p : poses) {
        if (solver.hasSensorsForPart(p.pose, actor)) {
            // a pose is a few seconds: read whole
            const QByteArray bytes = rec->part(p.part);
            if (bytes.isEmpty())
                return fail(tr("The recording %1 is no longer available.").arg(fileName), std::string());
            poseOutcome_.store(PoseOutcome::Pending);
            solver.calibrateAvatar(p.pose, actor);
            solver.pushDataForAvatar(reinterpret_cast<const uint8_t*>(bytes.constData()), bytes.size(), actor);
            QString reason;
            switch (waitForPose(p.pose, &reason)) {
            case PoseOutcome::Pending:
                return fail(reason, std::string());
            case PoseOutcome::Taken:
                ++taken;
                break;
            case PoseOutcome::Refused: {
                QStringList ids;
                for (int joint : solver.calibrationMovedJoints(actor))
                    if (const uint8_t id = solver.getSensorId(joint, actor))
                        ids << QStringLiteral("%1 (%2)").arg(id).arg(
                            QCoreApplication::translate("QObject", bonenames::boneName(joint)));
                const char* text = refusedTexts[p.pose];
                const int earlier = solver.calibrationSameStance(actor);
                for (const auto& t : sameStanceTexts)
                    if (t.pose == p.pose && t.earlier == earlier)
                        text = t.text;
                refused << tr(text).arg(ids.join(QStringLiteral(", ")));
                qDebug().noquote() << "RawFileOperator:" << refused.last();
                break;
            }
            }
        }
        emit sig_SetBarValue(1);
    }
    if (!refused.isEmpty() && !askImportWithout(refused.join(QLatin1Char('\n')), taken == 0)) {
        converting_.store(nullptr);
        if (!isSignalConnected(QMetaMethod::fromSignal(&RawFileOperator::sig_PosesRefused))) {
            emit sig_ImportFailed(refused.join(QLatin1Char('\n')));
        } else {
            qDebug() << "RawFileOperator: stopped after refused poses";
            emit sig_ImportStopped();
        }
        emit sig_Importend();
        return;
    }

    // The performer walked through a refused pose, and the actor with them: the take starts
    // over the origin, where a take whose poses were held starts.
    if (!refused.isEmpty())
        solver.zeroOutPosition(actor);

    // 4. The capture, recorded by the solver.
    std::string solverError;
    const std::string recorded = startRawDataExport(&solverError);
    if (recorded.empty())
        return fail(tr("The solver started no raw recording: %1").arg(QString::fromLocal8Bit(solverError.c_str())),
            std::string());
    // The solver writes into a folder of its own; held open from here, what it records can
    // still be saved should that folder or the file be removed while it is written.
    TakeHold hold;
    if (!hold.hold(recorded))
        qDebug().noquote() << "RawFileOperator: the recording" << QFile::decodeName(recorded.c_str())
                           << "could not be held open:" << std::strerror(errno);
    if (recordingStarted_)
        recordingStarted_(recorded);
    // The capture goes to the solver from its file through one buffer of whole frames, each
    // buffer in pieces that end with a frame: the solver queues a push's frames before it
    // solves them, so one push of a long take would cost more per frame the longer the take.
    // Only whole frames are pushed, so the recording holds nothing else; what is left out is
    // counted and told.
    qint64 skipped = 0;
    const bool pushed = rec->readPart(SDData::Capture, [&solver, actor, &skipped](const char* data, int size) {
        CapturePieces pieces(reinterpret_cast<const uint8_t*>(data), static_cast<size_t>(size));
        const uint8_t* piece = nullptr;
        size_t pieceLength = 0;
        while (pieces.next(&piece, &pieceLength))
            solver.pushDataForAvatar(piece, static_cast<int>(pieceLength), actor);
        skipped += static_cast<qint64>(pieces.skippedBytes());
        // A write of the recording failed: it ended there, so nothing more is pushed.
        return !rawExportFault(nullptr);
    });
    stopRawDataExport();
    RawExportFault fault;
    const bool faulted = rawExportFault(&fault);
    // From here on the recording is `file`: the solver's, or, when that was taken away while
    // it was written, what the open file held, saved beside the target.
    std::string file = recorded;
    if (takenAway(hold, recorded)) {
        int error = 0;
        file = saveBeside(hold, target, &error);
        hold.release();
        const QString solverFile = QDir::toNativeSeparators(QFile::decodeName(recorded.c_str()));
        if (file.empty())
            return fail(tr("The recording of %1 was removed from the solver's folder while it was written, and what "
                           "it held could not be saved beside %2: %3. Nothing of the conversion was kept.")
                            .arg(fileName, target, QString::fromLocal8Bit(std::strerror(error))),
                std::string());
        qDebug().noquote() << "RawFileOperator: the recording" << solverFile
                           << "was removed while it was written; what it held was saved as"
                           << QFile::decodeName(file.c_str());
    }
    hold.release();
    if (faulted)
        return failShortened(fileName, file, fault);
    if (!pushed) {
        return fail(tr("The recording %1 is no longer available.").arg(fileName), file);
    }
    emit sig_SetBarValue(1);
    {
        const RawFileInfo info(file.c_str());
        if (info.isEmpty() || info.characterCount() < 1 || info.totalFrames() <= 0)
            return fail(tr("The recording %1 gave no motion.").arg(fileName), file);
    }

    // 5. Into the save folder: a complete new file replaces the old one, or nothing changes.
    std::string why;
    if (!moveFileByCopy(file, QFile::encodeName(target).toStdString(), &why)) {
        converting_.store(nullptr);
        const QString reason =
            tr("The file %1 could not be written: %2").arg(target, QString::fromLocal8Bit(why.c_str()));
        qDebug().noquote() << "RawFileOperator: conversion failed:" << reason;
        emit sig_ImportFailed(reason);
        emit sig_Importend();
        return;
    }
    emit sig_SetBarValue(1);
    converting_.store(nullptr);
    if (skipped > 0) {
        qDebug() << "RawFileOperator: bytes of the capture left out:" << skipped;
        emit sig_CaptureSkipped(skipped);
    }
    emit sig_Importend();
}
