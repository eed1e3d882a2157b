/*
 * Plays scripted motion into the solver services as if it came from live sensors, and moves the
 * raw export they write to the requested path. Session::run() carries the work in a fixed order:
 * check the options, start the services, add and calibrate the actors, export the walking part,
 * then place the two output files. Script position, frame number and library clock all derive from
 * one counter, the instant, which stands for two samples or 2/hz seconds. An actor and its
 * performer share an index in two parallel vectors. The services are process-wide singletons, and
 * the Session destructor takes them down again on success and failure alike.
 */
#include "tools/samplerec/samplerec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QTemporaryDir>
#include <atomic>
#include <cmath>
#include <memory>
#include <vector>

#include "external/kvlib/include/kvlib_test.h"
#include "platform/folders/standardfolders.h"
#include "tools/hubsim/wire/framewriter.h"
#include "tools/hubsim/wire/motion_packer.h"
#include "tools/performer/performer.h"
#include "zucore/solver/actorsmanager.h"
#include "zucore/solver/actorsolver.h"
#include "zucore/solver/coresolver.h"
#include "zucore/solver/outputpipe.h"
#include "zucore/solver/outputsettings.h"
#include "zucore/solver/params/actorparamfile.h"
#include "zucore/solver/playcontroller.h"
#include "zucore/solver/rawdataexport.h"

namespace samplerec {

namespace {

using namespace zucore::solver;

// 2026-01-01 00:00:00 UTC: the recording's creation time, whatever the day.
constexpr int64_t kStartMicros = 1767225600LL * 1000000;
// One value serves as the actor's sensor type, the suit type set on the core and the key of the
// joint map, so the three cannot drift apart.
constexpr int kFamilyKova = 1;
constexpr int kFirstProp = 160;  // the joint number of prop 0

// A Kova device actor as a hub's facade would add it, fed by the script instead of a hub.
class ScriptedActor : public Actor {
public:
    ScriptedActor() : Actor(DeviceKind) {}
    int sensorType() const override { return kFamilyKova; }
    std::string hubName() const override { return "SAMPLE"; }
};

// Keeps the latest progress value and ignores which actor it belongs to, which is enough because
// calibrate() works on one actor at a time. A value of 1.0 or more counts as finished. The value
// is atomic, so a report from another thread can be read in the push loop.
struct CalibrationWatch : ActorSolver::ICalibrationDelegate {
    void progress(Actor*, double p) override { last.store(p); }
    std::atomic<double> last{0};
};

// Calibration holds, then walking with turns until the recorded length is covered.
constexpr double kLeadIn = 0.5;
// At 120 Hz a hold gives 60 instants, the most frames a pose's calibration can use.
constexpr double kHold = 1.0;
constexpr int kFirstHoldPhase = 1;  // phases 1, 2, 3: T, A, S
constexpr double kWalkSeconds = 8.0, kWalkMetres = 8.0, kTurnSeconds = 3.0;

// The phase order is relied on elsewhere: index 0 is the lead-in, 1 to 3 are the holds that
// calibrate() looks up, and 4 is the standing phase where run() begins recording. A phase added
// before index 4 shifts those lookups, so kFirstHoldPhase and its offsets must follow.
void buildScript(performer::Performer& p, double seconds, int actor) {
    p.add({performer::Phase::Hold, kLeadIn, 0, 0});
    for (int pose = 0; pose < 3; ++pose) p.add({performer::Phase::Hold, kHold, pose, 0});
    p.add({performer::Phase::Stand, 1.0, 0, 0});
    // Counts the script time from the start of the recording, so it begins with the second of
    // standing just added.
    double covered = 1.0;
    // actors turn to alternate sides so a group spreads out
    const double turn = actor % 2 == 0 ? 180 : -180;
    // Runs one second past the recorded length, so rounding to whole instants cannot reach the
    // script's end. For 20 s the count goes 1, 12, 23 and stops at two rounds; a whole walk and
    // turn is added each time.
    while (covered < seconds + 1.0) {
        p.add({performer::Phase::Walk, kWalkSeconds, 0, kWalkMetres});
        p.add({performer::Phase::Turn, kTurnSeconds, 0, turn});
        covered += kWalkSeconds + kTurnSeconds;
    }
    p.add({performer::Phase::Stand, 2.0, 0, 0});
}

// The wire frames of every sensor of `perf` at instant n.
std::vector<uint8_t> instantFrames(const performer::Performer& perf, int n) {
    std::vector<uint8_t> buf;
    buf.reserve(perf.sensors().size() * 37);
    std::vector<performer::Sample> all;
    perf.allSamples(n, &all);
    for (size_t s = 0; s < perf.sensors().size(); ++s) {
        // Samples lie in pairs by sensor, so sensor 3 has elements 6 and 7.
        const performer::Sample* smp = &all[2 * s];
        hubsim::wire::RawSample raw[2];
        for (int k = 0; k < 2; ++k) {
            // the device's accelerometer field counts 1/204.8 g
            const double acc[3] = {smp[k].acc[0] * 204.8, smp[k].acc[1] * 204.8, smp[k].acc[2] * 204.8};
            raw[k] = hubsim::wire::sampleFromQuaternion(smp[k].q.w, smp[k].q.x, smp[k].q.y, smp[k].q.z, acc,
                                                        smp[k].gyro);
        }
        uint8_t rec[hubsim::wire::kPackedMotionBytes];
        hubsim::wire::packMotion(raw[0], raw[1], rec);
        // The frame counter is one byte and wraps: instant 300 is sent as 44. Every sensor's frame
        // of the same instant carries the same counter.
        const hubsim::wire::Bytes f = hubsim::wire::fixedFrame(9, static_cast<uint8_t>(n), perf.sensors()[s].id,
                                                               hubsim::wire::Bytes(rec, rec + sizeof rec));
        buf.insert(buf.end(), f.begin(), f.end());
    }
    return buf;
}

// Holds one recording from start to clean-up. The actor pointers are not deleted here: shutDown()
// takes the actors out of the manager, after which the pointers must not be used.
class Session {
public:
    Session(const Options& o) : o_(o) {}
    ~Session() { shutDown(); }

    bool run(Result* result, QString* error);

private:
    // The result is false in every case, so a caller can report and leave in one statement. A null
    // error pointer just drops the text.
    bool fail(QString* error, const QString& text) {
        if (error) *error = text;
        return false;
    }
    void startUp();
    void shutDown();
    bool addActors(QString* error);
    bool calibrate(int actor, QString* error);
    void push(int actor, int instant);
    // Works from the instant itself rather than adding up steps, so rounding does not build up. At
    // 90 Hz instant 3 is 66667 microseconds after the start, where three rounded steps of 22222
    // would give 66666.
    int64_t clockAt(int instant) const {
        // two samples per frame: one frame every 2/hz seconds
        return kStartMicros + static_cast<int64_t>(std::llround(instant * 2.0e6 / o_.hz));
    }

    Options o_;
    // Removed with its contents when the session's members are destroyed. That happens after the
    // destructor body has run shutDown(), so the services are released before their folders go.
    QTemporaryDir scratch_;
    bool started_ = false;
    std::vector<std::unique_ptr<performer::Performer>> performers_;
    std::vector<Actor*> actors_;
};

// Redirects the folders and fixes the clock before the first service is touched, so nothing starts
// up against the user's folders or the real time. The output settings are all set explicitly,
// which keeps them independent of any defaults.
void Session::startUp() {
    // every folder the solver layer touches lies in the scratch folder: nothing of the
    // user's set-up goes into the sample
    for (int kind : {platform::ShippedDataFolder, platform::UserDataFolder, platform::DocumentsFolder})
        platform::setStandardFolder(kind, scratch_.path() + QStringLiteral("/folder%1").arg(kind));
    KVTestSetWallClock(kStartMicros);
    CoreSolver& core = CoreSolver::instance();
    core.initialize();
    OutputPipe::instance().initialize();
    OutputSettings::instance();
    PlayController::instance().initialize();
    const QByteArray data = QFile::encodeName(scratch_.path() + QStringLiteral("/solver"));
    QDir().mkpath(QString::fromLocal8Bit(data));
    core.setDataFolders(data.constData(), data.constData());
    core.setSensorSuitType(kFamilyKova);
    OutputSettings& s = OutputSettings::instance();
    s.setBvhDataFormat(false, 1);
    s.setBvhDataWithReference(false);
    s.setQuaternionType(0);
    s.setAccelerationType(0);
    s.setGyroType(0);
    s.setDataOutputFrequencyRatio(1);
    ActorSolver::instance().initialize();
    ActorsManager::instance().initialize();
    started_ = true;
}

// Does nothing unless startUp() completed, and clears the flag first so a second call is harmless.
// It also serves runs that failed halfway, so it stops the export itself, before the actors are
// removed.
void Session::shutDown() {
    if (!started_) return;
    started_ = false;
    stopRawDataExport();
    ActorsManager& list = ActorsManager::instance();
    while (list.actorCount() > 0) list.removeActor(list.actorAt(list.actorCount() - 1), false);
    ActorsManager::instance().release();
    PlayController::instance().closeFile(PlayController::CloseForOpen);
    PlayController::instance().closeFile(PlayController::CloseToLive);
    OutputPipe::instance().release();
    PlayController::instance().shutdown();
    CoreSolver::instance().release();
    KVTestSetWallClock(0);
    platform::clearStandardFolderOverrides();
}

// Leaves actors_ and performers_ with matching indexes when it succeeds. On failure it may leave
// some actors added; they stay in the manager until shutDown() removes them.
bool Session::addActors(QString* error) {
    const JoinSensorMap* kova = CoreSolver::instance().joinSensorMap(kFamilyKova);
    ActorSolver& solver = ActorSolver::instance();
    for (int i = 0; i < o_.actors; ++i) {
        performer::Config cfg;
        cfg.hz = o_.hz;
        // Seed and heading depend only on the index, which keeps runs repeatable while each actor
        // gets its own mounting errors and facing: the third actor has seed 103 and heading 117
        // degrees.
        cfg.seed = 101 + static_cast<unsigned>(i);
        cfg.headingDeg = 37 + 40 * i;
        Actor* a = ActorsManager::instance().addActor(new ScriptedActor, true);
        if (!a) return fail(error, QStringLiteral("the solver refused actor %1").arg(i + 1));
        actors_.push_back(a);
        if (i < o_.names.size() && !o_.names[i].trimmed().isEmpty()) a->setName(o_.names[i].trimmed().toStdString());
        // the default body size: the performer is built to the actor's own dimensions
        const BoneDimensions dims = solver.getBoneDimensions(a);
        // All or nothing: a single dimension that is zero or negative makes the performer keep its
        // whole built-in set, so the two bodies are never mixed.
        bool usable = true;
        for (float v : dims.values) usable = usable && v > 0;
        if (usable)
            for (int k = 0; k < 12; ++k) cfg.dims[k] = dims.values[k];
        auto perf = std::make_unique<performer::Performer>(cfg);
        buildScript(*perf, o_.seconds, i);
        // the Kova joint map gives each scripted sensor its joint
        for (const performer::Sensor& s : perf->sensors()) {
            // With no joint map the iterator is only a placeholder. The condition below tests the
            // map pointer first, so the placeholder is never compared or read.
            const auto it = kova ? kova->jointMap().find(s.bone) : JoinSensorMap::JointMap::const_iterator();
            if (!kova || it == kova->jointMap().end() || it->second != s.id)
                return fail(error, QStringLiteral("sensor %1 is not in the Kova joint map").arg(s.id));
            solver.bindSensor(s.bone, s.id, a);
        }
        solver.setDataAcquisitionFrequency(o_.hz, a);
        solver.setSensorCombinationMode(o_.mode, a);
        if (o_.prop)
            solver.addProp(kFirstProp, a);
        performers_.push_back(std::move(perf));
    }
    return true;
}

// Sends all sensors of one actor at one instant as a single buffer. Callers set the library clock
// to that instant first.
void Session::push(int actor, int instant) {
    const std::vector<uint8_t> f = instantFrames(*performers_[static_cast<size_t>(actor)], instant);
    ActorSolver::instance().pushDataForAvatar(f.data(), static_cast<int>(f.size()), actors_[static_cast<size_t>(actor)]);
}

// Replays the script's T, A and S holds in that order, each under its own calibration step. The
// watch lives on this stack frame, so it must be unregistered on every way out; a failed pose
// therefore ends the loop through the flag instead of returning.
bool Session::calibrate(int actor, QString* error) {
    ActorSolver& solver = ActorSolver::instance();
    Actor* a = actors_[static_cast<size_t>(actor)];
    const performer::Performer& perf = *performers_[static_cast<size_t>(actor)];
    CalibrationWatch watch;
    solver.addCalibrationDelegate(&watch);
    solver.resetCalibrationSteps(a);
    bool done = true;
    for (int pose = 0; pose < 3 && done; ++pose) {
        // Without this reset the 1.0 left by the previous pose would end the next push loop before
        // its first frame.
        watch.last = 0;
        solver.calibrateAvatar(pose, a);
        // frames from the pose's hold, one instant per push, until the library has enough
        const int first = static_cast<int>(std::ceil(perf.startOf(kFirstHoldPhase + pose) * o_.hz / 2.0));
        // The start is rounded up and the end cut down, so only instants inside the hold are used.
        // At 120 Hz the T hold runs from 0.5 s to 1.5 s, which gives instants 30 to 89.
        const int last = static_cast<int>(perf.startOf(kFirstHoldPhase + pose + 1) * o_.hz / 2.0);
        for (int n = first; n < last && watch.last.load() < 1.0; ++n) {
            KVTestSetWallClock(clockAt(n));
            push(actor, n);
        }
        // Running out of frames before the progress reaches 1.0 is a failure, not a partial
        // calibration.
        done = watch.last.load() >= 1.0;
    }
    solver.removeCalibrationDelegate(&watch);
    if (!done) return fail(error, QStringLiteral("the calibration of actor %1 did not finish").arg(actor + 1));
    return true;
}

// An existing output is left alone until a complete new recording is ready to take its place.
// Failures before startUp() leave the services untouched; later ones rely on the destructor.
bool Session::run(Result* result, QString* error) {
    const QString problem = checkOptions(o_);
    if (!problem.isEmpty()) return fail(error, problem);
    if (!scratch_.isValid()) return fail(error, QStringLiteral("no scratch folder"));
    const QFileInfo target(o_.output);
    if (!QDir().mkpath(target.absolutePath()))
        return fail(error, QStringLiteral("cannot create the folder %1").arg(target.absolutePath()));
    const QString rawPath = target.absoluteFilePath();
    // Only the last suffix is replaced: "walk.v2.raw" gets "walk.v2.xml".
    const QString xmlPath = target.absolutePath() + QLatin1Char('/') + target.completeBaseName() + QStringLiteral(".xml");

    startUp();
    if (!addActors(error)) return false;
    // Actors are calibrated one after another over the same instants, so the library clock steps
    // back to the first hold for each new actor.
    for (int i = 0; i < o_.actors; ++i)
        if (!calibrate(i, error)) return false;

    // the recording starts where the walking script starts
    const int firstInstant = static_cast<int>(std::ceil(performers_[0]->startOf(kFirstHoldPhase + 3) * o_.hz / 2.0));
    // With the defaults recording starts at 3.5 s, instant 210, and takes 1200 instants, the last
    // being 1409. The first performer's start time serves for all, because every script has the
    // same phase lengths.
    const int instants = static_cast<int>(std::llround(o_.seconds * o_.hz / 2.0));
    KVTestSetWallClock(clockAt(firstInstant));
    std::string solverError;
    const std::string recorded = startRawDataExport(&solverError);
    if (recorded.empty()) return fail(error, QStringLiteral("the solver started no recording: %1").arg(QString::fromStdString(solverError)));
    // Instants form the outer loop so that all actors' frames for one moment are pushed under the
    // same clock value.
    for (int n = firstInstant; n < firstInstant + instants; ++n) {
        KVTestSetWallClock(clockAt(n));
        for (int i = 0; i < o_.actors; ++i) push(i, n);
    }
    stopRawDataExport();
    // A recording cut short by a failed write is no sample: nothing goes to the output.
    RawExportFault fault;
    if (rawExportFault(&fault))
        return fail(error,
            QStringLiteral("the solver's recording could not be written: %1 (it stopped after %2 frames, "
                           "%3 bytes)")
                .arg(QString::fromLocal8Bit(fault.reason.c_str()))
                .arg(fault.frames)
                .arg(fault.bytes));

    const QString produced = QFile::decodeName(QByteArray::fromStdString(recorded));
    // QFile::rename() does not overwrite, so an old recording has to go first. The old parameter
    // file goes too, so that it cannot end up beside a new recording it does not describe.
    QFile::remove(rawPath);
    QFile::remove(xmlPath);
    if (!QFile::rename(produced, rawPath)) {
        QFile::remove(produced);
        return fail(error, QStringLiteral("cannot write %1").arg(rawPath));
    }
    // the recording's parameter file, as the capture form writes it
    QList<BaseActor*> recordedActors;
    for (Actor* a : actors_) recordedActors.append(a);
    ActorParamFile params;
    if (!params.saveActors(recordedActors, xmlPath)) {
        // The pair is delivered whole or not at all, so the recording already in place is taken
        // back.
        QFile::remove(rawPath);
        return fail(error, QStringLiteral("cannot write %1").arg(xmlPath));
    }
    if (result) {
        result->raw = rawPath;
        result->xml = xmlPath;
        result->instants = instants;
        result->samples = 2 * instants;
    }
    return true;
}

}  // namespace

// Reports only the first problem found. run() relies on these limits: at least one actor must
// exist because it reads the first performer, and the rate is used as a divisor.
QString checkOptions(const Options& o) {
    if (o.output.isEmpty() || !o.output.endsWith(QStringLiteral(".raw"), Qt::CaseInsensitive))
        return QStringLiteral("the output must be a \".raw\" path");
    if (o.actors < 1 || o.actors > 16) return QStringLiteral("the actor count must be 1 to 16");
    if (o.hz < 24 || o.hz > 400) return QStringLiteral("the frequency must be 24 to 400 Hz");
    // Written as a negated comparison so that a length that is not a number, which compares false
    // with everything, is refused as well.
    if (!(o.seconds > 0) || o.seconds > 3600) return QStringLiteral("the length must be above 0 and at most 3600 s");
    if (o.mode < 0 || o.mode > 4) return QStringLiteral("the combination mode must be 0 to 4");
    return QString();
}

// The session is destroyed before this returns, so the services are already shut down when the
// caller sees the result.
bool makeRecording(const Options& o, Result* result, QString* error) {
    Session s(o);
    return s.run(result, error);
}

}  // namespace samplerec
