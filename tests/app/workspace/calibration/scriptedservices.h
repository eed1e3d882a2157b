/*
 * Drives the calibration dialogs from a test with no hardware attached. A test fills
 * ScriptedServices with actors, devices and queued outcomes, passes it to a dialog by reference,
 * and registers Script steps before the blocking exec call. Sensor corrections come back through
 * whatever delegate the device has at that moment, and solver poses come back as progress values
 * that worker threads send to the ActorSolver singleton. Script meanwhile polls the dialog from
 * timers and presses its buttons. RecordingObserver plays the delegate that a device had before
 * the dialog took it over.
 */
#pragma once
// A scripted stand-in for the calibration dialogs' services: it records every call, reports
// calibration progress from its own threads through the real solver's delegate list, and
// answers sensor corrections from a queue of outcomes per device on the GUI thread.
#include <QApplication>
#include <QElapsedTimer>
#include <QList>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "app/workspace/calibration/calibrationservices.h"
#include "zucore/comm/requireresult.h"

namespace calibtest {

// QApplication keeps referring to argc and argv for as long as it lives, so they are static. The
// instance is never deleted, and later calls find qApp set and do nothing.
inline void ensureApp()
{
    static int argc = 1;
    static char name[] = "calibration_test";
    static char* argv[] = {name, nullptr};
    if (!qApp) new QApplication(argc, argv);
}

// Timer intervals for tests: quick count-downs and animation, a beep that never fires and
// a time-out far away unless a test asks for one.
inline CalibrationTimings quickTimings()
{
    CalibrationTimings t;
    t.countdownMs = 1;
    t.beepMs = 600000;
    t.timeoutMs = 600000;
    t.steadyTickMs = 1;
    t.steadyTicks = 25;
    return t;
}

// One outcome of a sensor correction.
struct Correction {
    // Left at its defaults this is an answer with no failed sensor, so the whole check passes.
    enum Kind { Answer, Error, Silent, Refused } kind = Answer;
    QList<int> failed;  // Answer: the sensors that did not pass
    int code = 7;       // Error: the result code
};

class ScriptedServices : public CalibrationServices
{
public:
    struct ActorSpec {
        QString name = QStringLiteral("Char00");
        int sensorType = 1;
        int mode = 2;
        bool parts[3] = {true, true, true};  // T, A, S
        bool calibrated = false;
        bool fingers = false;
        std::map<int, int> sensors;  // bone -> sensor id
        Device* device = nullptr;
    };
    struct DeviceState {
        int family = 1;
        zucore::EquipmentExt::IDelegate* delegate = nullptr;
        bool exists = true;
        std::deque<Correction> corrections;  // after the queue: every sensor passes
        QString name;
    };

    ScriptedServices() { timings = quickTimings(); }
    // A std::thread still joinable at its destruction ends the process, so workers are joined
    // before the members go.
    ~ScriptedServices() override { joinWorkers(); }

    // Bones 0-15 carry sensors 1-16 unless the spec names its own.
    Actor* addActor(ActorSpec spec)
    {
        if (spec.sensors.empty())
            for (int b = 0; b < 16; ++b) spec.sensors[b] = b + 1;
        owned_.push_back(std::make_unique<Actor>(0));
        Actor* a = owned_.back().get();
        // The Actor pointer is the key for later lookups; owned_ holds it through unique_ptr, so
        // the address stays put when the vector grows.
        specs[a] = spec;
        return a;
    }
    Device* addDevice(int family = 1)
    {
        devices_.push_back(std::make_unique<Device>());
        Device* d = devices_.back().get();
        deviceStates[d].family = family;
        deviceStates[d].name = QStringLiteral("dev%1").arg(devices_.size() - 1);
        return d;
    }
    // Takes the actor out: every actor-list observer hears it first.
    void removeActor(Actor* a)
    {
        // Walks a copy, as an observer may unregister itself from actorDelegates inside the
        // callback.
        const auto copy = actorDelegates;
        for (auto* d : copy) d->actorRemoving(a, nullptr);
        // Erased only after the observers have run, so they can still query the actor's device and
        // name. The Actor object itself stays in owned_.
        specs.erase(a);
        calls << QStringLiteral("removed %1").arg(nameOf(a));
    }
    // Removes the actor and frees it, as the actor list does.
    void destroyActor(Actor* a)
    {
        removeActor(a);
        for (auto it = owned_.begin(); it != owned_.end(); ++it)
            if (it->get() == a) {
                owned_.erase(it);
                break;
            }
    }
    void joinWorkers()
    {
        std::vector<std::thread> ws;
        {
            std::lock_guard<std::mutex> lk(workersMutex_);
            ws.swap(workers_);
        }
        for (auto& t : ws) t.join();
    }

    QString nameOf(Actor* a) const
    {
        auto it = specs.find(a);
        return it == specs.end() ? QStringLiteral("?") : it->second.name;
    }
    QString nameOf(Device* d) const
    {
        auto it = deviceStates.find(d);
        return it == deviceStates.end() ? QStringLiteral("?") : it->second.name;
    }
    int count(const QString& call) const { return calls.count(call); }
    int cueCount(CalibrationCue c) const { return cues.count(c); }

    // --- services
    int sensorType(Actor* a) override { return specs.count(a) ? specs[a].sensorType : -1; }
    // An actor without a spec gets a fallback here and in the queries around it. count() is tested
    // first because specs[a] would insert an entry for an unknown actor.
    int combinationMode(Actor* a) override { return specs.count(a) ? specs[a].mode : 5; }
    bool hasSensorsForPart(int part, Actor* a) override
    {
        return specs.count(a) && part >= 0 && part < 3 && specs[a].parts[part];
    }
    bool isCalibrated(Actor* a) override { return specs.count(a) && specs[a].calibrated; }
    void setCalibrated(Actor* a) override
    {
        calls << QStringLiteral("setCalibrated %1").arg(nameOf(a));
        if (specs.count(a)) specs[a].calibrated = true;
    }
    bool hasFingerSensors(Actor* a) override { return specs.count(a) && specs[a].fingers; }
    QString actorName(Actor* a) override { return nameOf(a); }
    int sensorIdOf(int bone, Actor* a) override
    {
        if (!specs.count(a)) return 0;
        auto it = specs[a].sensors.find(bone);
        return it == specs[a].sensors.end() ? 0 : it->second;
    }
    void addActorsDelegate(zucore::solver::ActorsManagerBase::IDelegate* d) override { actorDelegates << d; }
    void removeActorsDelegate(zucore::solver::ActorsManagerBase::IDelegate* d) override { actorDelegates.removeOne(d); }

    void addCalibrationDelegate(zucore::solver::ActorSolver::ICalibrationDelegate* d) override
    {
        zucore::solver::ActorSolver::instance().addCalibrationDelegate(d);
    }
    void removeCalibrationDelegate(zucore::solver::ActorSolver::ICalibrationDelegate* d) override
    {
        zucore::solver::ActorSolver::instance().removeCalibrationDelegate(d);
    }
    void resetCalibrationSteps(Actor* a) override { record(QStringLiteral("reset %1").arg(nameOf(a))); }
    void calibrateAvatar(int step, Actor* a) override
    {
        record(QStringLiteral("calibrate %1 %2").arg(step).arg(nameOf(a)));
        // The script runs here on the caller's thread, and the worker gets its own copy of the
        // values, so a test's script can count attempts without locking. An empty vector means
        // that no progress is reported for this call; without a script the pose goes to 0.5, then
        // 1.0.
        std::vector<double> steps = progressScript ? progressScript(step, a) : std::vector<double>{0.5, 1.0};
        if (steps.empty()) return;
        std::lock_guard<std::mutex> lk(workersMutex_);
        workers_.emplace_back([a, steps] {
            for (double f : steps) zucore::solver::ActorSolver::instance().onCalibrationProgress(a, f);
        });
    }
    QList<int> movedSensors(Actor* a) override { return moved.count(a) ? moved[a] : QList<int>{}; }
    void zeroOutPosition(Actor* a) override { record(QStringLiteral("zero %1").arg(nameOf(a))); }
    bool saveCalibrationData(Actor* a) override
    {
        record(QStringLiteral("save %1").arg(nameOf(a)));
        return !unsavable.contains(nameOf(a));
    }

    Device* deviceOf(Actor* a) override { return specs.count(a) ? specs[a].device : nullptr; }
    int deviceFamily(Device* d) override { return deviceStates.count(d) ? deviceStates[d].family : -1; }
    bool deviceExists(Device* d) override { return deviceStates.count(d) && deviceStates[d].exists; }
    Actor* firstActorOf(Device* d) override
    {
        for (auto& o : owned_)
            if (specs.count(o.get()) && specs[o.get()].device == d) return o.get();
        return nullptr;
    }
    bool correctSensors(Device* d) override
    {
        record(QStringLiteral("correct %1").arg(nameOf(d)));
        DeviceState& s = deviceStates[d];
        // Each call uses up one queued outcome, so a Retry gets the next one.
        Correction c;
        if (!s.corrections.empty()) {
            c = s.corrections.front();
            s.corrections.pop_front();
        }
        if (c.kind == Correction::Refused) return false;
        if (c.kind == Correction::Silent) return true;
        // Even with a delay of 0 the answer waits for the event loop, so it cannot arrive before
        // correctSensors has returned.
        QTimer::singleShot(answerDelayMs, qApp, [this, d, c] { deliverCorrection(d, c); });
        return true;
    }
    bool beginAPose(Device* d) override
    {
        record(QStringLiteral("beginAPose %1").arg(nameOf(d)));
        return true;
    }
    zucore::EquipmentExt::IDelegate* deviceDelegate(Device* d) override
    {
        return deviceStates.count(d) ? deviceStates[d].delegate : nullptr;
    }
    void setDeviceDelegate(Device* d, zucore::EquipmentExt::IDelegate* del) override { deviceStates[d].delegate = del; }

    int gyroType() override { return gyro; }
    QString languageCode() override { return language; }
    void messageBox(const QString& text, int type) override
    {
        messages << text;
        record(QStringLiteral("message %1 %2").arg(type).arg(text));
    }
    // Cues are kept out of calls, so count-down ticks do not disturb tests that compare the whole
    // call list.
    void playCue(CalibrationCue cue) override { cues << cue; }

    // Sends a result to the device's current observer, as the facade does.
    void deliver(Device* d, zucore::comm::RequireResult& r)
    {
        // The delegate is looked up at delivery, not when the request was made, so an answer that
        // arrives after the dialog gave the device back goes to the observer then in place. With
        // no delegate the result is dropped.
        if (auto* del = deviceDelegate(d)) del->onResult(&r, d);
    }
    void deliverCorrection(Device* d, const Correction& c)
    {
        if (c.kind == Correction::Answer) {
            zucore::comm::SensorsCorrectResult r;
            r.RequireCode = zucore::comm::kRequireGyroscopeCorrect;
            for (int id : c.failed) r.unpassed.push_back(zucore::comm::HWCP_SENSORID(id));
            deliver(d, r);
        } else {
            zucore::comm::RequireResult r;
            r.RequireCode = zucore::comm::kRequireGyroscopeCorrect;
            r.ResultCode = c.code;
            deliver(d, r);
        }
    }

    std::map<Actor*, ActorSpec> specs;
    std::map<Device*, DeviceState> deviceStates;
    QList<zucore::solver::ActorsManagerBase::IDelegate*> actorDelegates;
    QStringList calls;
    QStringList messages;
    QStringList unsavable;  // actors whose calibration cannot be saved
    QList<CalibrationCue> cues;
    // Gets the step and the actor and returns the progress values to send in order; tests end with
    // 1.0 for a held pose and -1.0 for a rejected one.
    std::function<std::vector<double>(int, Actor*)> progressScript;
    std::map<Actor*, QList<int>> moved;  // sensors the solver names after a rejected pose
    // Runs for calls that go through record(), after the string has been added to calls.
    // setCalibrated and playCue do not reach it.
    std::function<void(const QString&)> onCall;
    int gyro = 2;
    int answerDelayMs = 0;
    QString language;

private:
    void record(const QString& call)
    {
        calls << call;
        if (onCall) onCall(call);
    }

    std::vector<std::unique_ptr<Actor>> owned_;
    std::vector<std::unique_ptr<Device>> devices_;
    // Guards workers_ alone; calls and the other lists are not locked, so they belong to the
    // thread that runs the dialogs.
    std::mutex workersMutex_;
    std::vector<std::thread> workers_;
};

// Steps run in order from the event loop: each waits for its condition, then acts. Every
// poll is a new single-shot timer, so polling goes on inside the nested event loop of a
// dialog that an action opened.
class Script : public QObject
{
public:
    // Polling and the time limit both start at construction, so a Script with no steps still works
    // as a hang guard.
    Script()
    {
        clock_.start();
        schedule();
    }
    void when(std::function<bool()> condition, std::function<void()> action)
    {
        steps_.push_back({std::move(condition), std::move(action)});
    }
    // A time-out also empties the list, so timedOut() is needed to tell a finished script from an
    // abandoned one.
    bool done() const { return steps_.empty(); }
    bool timedOut() const { return timedOut_; }
    // A hang guard: after this, every visible dialog is closed.
    qint64 limitMs = 20000;

private:
    void schedule() { QTimer::singleShot(1, this, [this] { poll(); }); }
    void poll()
    {
        // The next poll is set up before any action runs, because an action that opens a dialog
        // does not return until the dialog closes. Polling also keeps going after a time-out, so
        // dialogs opened later are closed as well.
        schedule();
        if (clock_.elapsed() > limitMs) {
            timedOut_ = true;
            steps_.clear();
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->isVisible() && w->inherits("QDialog")) w->close();
            return;
        }
        while (!steps_.empty() && steps_.front().first()) {
            // The step leaves the queue before its action starts. Otherwise a poll inside a nested
            // loop would find it at the front and run it again.
            auto action = steps_.front().second;
            steps_.pop_front();
            action();
        }
    }
    std::deque<std::pair<std::function<bool()>, std::function<void()>>> steps_;
    QElapsedTimer clock_;
    bool timedOut_ = false;
};

// Records what a device's own observer receives.
class RecordingObserver : public zucore::EquipmentExt::IDelegate
{
public:
    int onResult(zucore::comm::RequireResult* r, zucore::EquipmentExt*) override
    {
        received << QPair<int, int>(r->RequireCode, r->ResultCode);
        return 0;
    }
    QList<QPair<int, int>> received;
};

}  // namespace calibtest
