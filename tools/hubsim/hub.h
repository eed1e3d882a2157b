#pragma once
// A simulated Kova or legacy hub: reads command frames, answers as a hub does,
// streams motion, and fails on request. Transport-free: bytes in, timed bytes out.
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "tools/fwbundle/fwbundle.h"
#include "tools/hubsim/wire/hubframes.h"

namespace performer {
class Performer;
}

namespace hubsim {

using wire::Bytes;

enum class Family { Legacy, Kova };

struct Status3 {
    uint8_t b8 = 0, b9 = 0, b10 = 0;
};

struct SensorConfig {
    uint8_t id = 1;
    char serialTail[2] = {'A', 'A'};
    uint32_t serialNumber = 0;
    wire::Version boot, app;
    uint32_t state = 0;
};

// Named failure modes; each for one command (by name) or for the whole link (command empty).
struct Failure {
    enum Kind {
        NoAck,
        FirstNoAck,
        NoAnswer,
        AckRefuse,
        AnswerRefuse,
        Notice,
        EmptyList,
        Delay,  // value: milliseconds
        Stall,
        Disconnect,
        Garbage,  // value: percent
        Loss,  // value: percent
        Duplicate,  // value: percent
        BadCrc,  // value: percent
        ErrorReport,  // value: the two code bytes (hi << 8 | lo), after streaming starts
        Silent,  // network hub: stops sending (value: ms after it first knew the host)
        Return,  // network hub: sends again (value: ms after it fell silent)
        RecordSplit,  // network hub: the answer record leaves as 8 + 5 bytes
        NoRecord,  // network hub: does not answer the announcement
        FwCut,  // value: percent of an image's blocks, then the link closes; command: the
                // image ("hub-boot", "hub-app", "sensor-boot", "sensor-app") or any
        FwStall,  // silent from a firmware step on; command: the step's command name
        FwRefuse,  // a sensor refuses the take-over of a part
    };
    Kind kind;
    int value = 0;
    std::string command;
    // fw-refuse: the sensor, the part (0 bootloader, 1 application) and how many take-over
    // frames it refuses (0: every one). Loss, duplicate and bad CRC: only the motion of this
    // sensor id (0: every sensor).
    int sensor = 0;
    int part = 0;
    int times = 0;
};

// "no-ack", "delay=200", "loss=5", "loss=50:7" (sensor 7 only), "answer-refuse@start",
// "fw-cut=50@sensor-app", "fw-stall=take-over", "fw-refuse=2:app", "fw-refuse=3:bootx2" ...;
// false on a bad text.
// fw-stall steps: key, begin, block, take-over, 48, versions (the hub's), 39 (the sensors').
bool parseFailure(const std::string& text, Failure& out);

// Raw compass samples: raw = offset + S R^T B + noise, rounded to int16. R is the sensor's
// orientation (sensor to earth: X north, Y west, Z up), B the earth's field of |B| pointing
// north and inclination degrees down, S a symmetric soft-iron matrix.
struct CompassModel {
    std::array<double, 3> offset{0, 0, 0};
    std::array<double, 9> soft{1, 0, 0, 0, 1, 0, 0, 0, 1};
    double field = 500;
    double inclinationDeg = 60;
    double noise = 0;  // standard deviation in LSB
    int rate = 0;  // samples per second per sensor; 0: the data frequency

    // S = R diag(eigenvalues) R^T with R a turn about (x, y, z) by degrees.
    void setSoftIron(const std::array<double, 3>& eigenvalues, double x, double y, double z, double degrees);
    // The ellipsoid the samples lie on: (p - offset)^T M (p - offset) = 1, M = S^-2 / |B|^2.
    std::array<double, 9> ellipsoidMatrix() const;
    // The upper-triangular U with U^T U = M: what a calibration writes to the sensor.
    std::array<double, 9> correctionFactor() const;
};

struct Config {
    Family family = Family::Kova;
    wire::Version boot, app;
    char identity[5] = {'V', 'X', 'H', 'U', 'B'};
    uint32_t identityNumber = 100001;
    std::vector<SensorConfig> sensors;
    uint32_t dataFrequency = 120;  // samples per second per sensor; two samples per motion frame
    std::string routerName = "VexoLab";
    std::string routerPassword;
    std::string hostAddress = "192.168.1.5:7009";
    std::vector<wire::RouterItem> routers;
    // The password of each secured router in the air, by its name's bytes.
    std::map<std::string, std::string> routerPasswords;
    bool longRouterList = false;   // 0x0B300000 instead of 0x04300000
    // Answer status per command name; otherwise each command's own default.
    std::map<std::string, Status3> answers;
    std::vector<Failure> failures;
    uint64_t seed = 1;
    int replyDelayMs = 1;          // between a command and its first reply
    // A sensor-mode command to a sensor: the sensor's readiness notice (and then the
    // answer) comes this much later.
    int readinessDelayMs = 0;
    // With the error-report failure: how many reports, and the time between them.
    int errorReports = 1;
    int errorReportGapMs = 50;
    // Keep a copy of every motion frame sent, in sending order.
    bool recordMotion = false;
    // Identification: a Kova hub that answers only the legacy hub query (with a notice),
    // and a hub that ignores its first N identification queries (still powering up).
    bool legacyQueryOnly = false;
    int silentQueries = 0;
    // Streams from the start (a network hub that was streaming before the host came up).
    bool streamAtStart = false;
    // Motion of a scripted performer: motion tick n carries its instant n (the last one once
    // the script is over) for every sensor id it wears; other sensors keep the slow turn.
    std::shared_ptr<const performer::Performer> performer;
    // Called with each motion tick's number (0 at the stream's start) before its frames are
    // planned, under the hub's lock: it may block the hub, but must not call it.
    std::function<void(uint64_t tick)> onMotionTick;
    // Firmware sink: the four bytes written over bytes 0, 2, 4 and 6 of every key it hands
    // out (the host's default), and the plain images a received image must equal.
    std::array<uint8_t, 4> keyBytes{0x5A, 0x3C, 0x96, 0xE1};
    std::shared_ptr<const fwbundle::Contents> bundle;
    CompassModel compass;
    // Every sensor turns through all orientations from the start (the pose "tumble").
    bool tumble = false;
};

// "5A3C96E1": eight hexadecimal digits; false otherwise.
bool parseKeyBytes(const std::string& text, std::array<uint8_t, 4>& out);

// Hubs whose application version is at most this one (and not left at 0.0.0.0) know no
// start exchange (command 64) and refuse it in the acknowledgement; they start through the
// serial query.
extern const wire::Version kLastVersionWithoutStart; // 1.0.1.27

// What the performer shows: its script, or from a control on, one pose of the stand-in's
// table held still, or a walk that repeats.
// Tumble needs no performer: every sensor is turned through all orientations.
enum class PerformerPose { Script, T, A, S, Steady, Walk, Jump, Tumble };
// "T", "A", "S", "steady", "walk", "jump", "tumble" (case as written); false otherwise.
bool parsePerformerPose(const std::string& text, PerformerPose& out);

// One command the hub took, with the time it came.
struct CommandRecord {
    std::string name;
    int64_t atMs = 0;
    uint8_t destination = 0;
    Bytes frame; // router passwords blanked
};

// Sensors 1..n (or a list "1-17", "3,5,7") with serials and versions of their own.
std::vector<SensorConfig> makeSensors(const std::string& spec);
std::vector<SensorConfig> makeSensors(const std::vector<int>& ids);

// The versions a hub holds now, images it took included.
struct InstalledVersions {
    wire::Version boot, app;
    std::map<uint8_t, std::pair<wire::Version, wire::Version>> sensors;  // id -> bootloader, application
};
// A configuration that holds those versions.
void applyInstalled(Config& cfg, const InstalledVersions& installed);

struct FirmwareCounts {
    uint64_t imagesReceived = 0;  // transfers that delivered every announced byte
    uint64_t imagesEqual = 0;  // take-overs of an image equal to the bundle's
    uint64_t imagesRefused = 0;  // take-over frames refused
    uint64_t blocks = 0;  // blocks taken
};
// One take-over frame: the target (0xC0 or a sensor), the bundle kind (0 bootloader, 1
// application), whether it was taken and the received image deciphered.
struct TakeOver {
    uint8_t target = 0;
    int kind = 0;
    bool accepted = false;
    Bytes image;
};

struct CommandCount {
    uint64_t received = 0;
    uint64_t acked = 0;
    uint64_t answered = 0;
};
struct SensorCount {
    uint64_t sent = 0;       // valid frames that left the hub (duplicates count once more)
    uint64_t dropped = 0;    // frames lost on purpose (sequence number used, nothing sent)
    uint64_t corrupted = 0;  // frames sent with a wrong CRC
    uint64_t duplicated = 0;
    // Frames lost or corrupted between two good frames: the gaps a receiver can count.
    uint64_t gapsBetweenSent = 0;
    uint64_t pendingGap = 0; // lost since the last good frame
};

class Hub {
public:
    explicit Hub(Config config);

    // Bytes the host wrote, at time nowMs.
    void receive(const uint8_t* data, size_t len, int64_t nowMs);
    // Appends every byte due at nowMs to out; returns how many.
    size_t takeDue(int64_t nowMs, Bytes& out);
    // Time of the next byte the hub will send (INT64_MAX when none is planned).
    int64_t nextEventMs() const;
    bool disconnected() const;
    bool streaming() const;
    // Starts streaming motion at atMs without a start command.
    void startStreamingAt(int64_t atMs);
    // Identification queries ignored so far (power-up).
    int ignoredQueries() const;

    std::map<std::string, CommandCount> commandCounts() const;
    std::map<uint8_t, SensorCount> sensorCounts() const;
    uint64_t bytesReceived() const;
    uint64_t bytesSent() const;
    uint64_t framesRejected() const;
    // Every command taken, in order.
    std::vector<CommandRecord> commandLog() const;
    // The router pair and host address the hub keeps (its own, or the last ones it took).
    std::string routerName() const;
    std::string routerPassword() const;
    // Whether the hub, once off USB, joins its stored router and reaches its stored host:
    // the router is in the air, the stored password matches it (empty for an open one) and
    // a host address "ip:port" is stored. `host` gets that address.
    bool canJoin(std::string* host = nullptr) const;
    std::string hostAddress() const;
    // Raw compass samples sent (per sensor id) while a compass mode ran.
    std::map<uint8_t, uint64_t> compassCounts() const;
    bool compassRunning() const;
    // The hub's error report, sent at atMs whether or not data flows.
    void injectErrorReport(int64_t atMs, uint16_t code = 0x0205);
    // Time of the first motion tick of the current stream (motion tick k is due at
    // start + k * motionPeriodMs()); -1 before streaming.
    double streamStartMs() const;
    // Time between two motion frames of one sensor: two samples, 2000 / dataFrequency ms.
    double motionPeriodMs() const;
    // With recordMotion: the motion frames sent so far.
    std::vector<Bytes> sentMotion() const;
    // Outcome of the next sensor-correction round not yet queued: the ids whose state in the
    // following state query carries 0x40. A round is the correction command with its
    // repeats; rounds after the queue pass every sensor.
    void queueCorrectionRound(std::vector<uint8_t> failing);
    // Correction rounds taken so far.
    int correctionRounds() const;
    // From the next motion tick on the performer shows this; false without a performer.
    // `degrees`, for T and A: the arms this far below the horizontal (negative: above); for S:
    // the thighs this far forward. NaN: as the stand-in's table holds the pose.
    bool setPose(PerformerPose pose, double degrees = std::numeric_limits<double>::quiet_NaN());
    PerformerPose pose() const;
    // The hub goes away now: nothing more is read or sent.
    void disconnectNow();
    // Another hub answers on this link from now on: its identity and versions.
    void swapIn(const char identity[5], uint32_t identityNumber, const wire::Version& boot, const wire::Version& app);
    // From now on the hub also fails this way.
    void addFailure(const Failure& failure);
    // From now on the hub no longer fails in the ways of that kind and command (every
    // command's when `command` is empty); all: every failure mode goes.
    void removeFailures(Failure::Kind kind, const std::string& command);
    void removeAllFailures();

    FirmwareCounts firmwareCounts() const;
    std::vector<TakeOver> takeOvers() const;
    // Every key record handed out, as sent.
    std::vector<std::array<uint8_t, 16>> issuedKeys() const;
    InstalledVersions installedVersions() const;
    // The 12 floats of the last "compass-params" frame per sensor.
    std::map<uint8_t, std::array<float, 12>> compassParams() const;
    bool tumbling() const;

    // One line per command received (router passwords masked).
    void setLogger(std::function<void(const std::string&)> logger);
    // Name of the command a frame carries, as the hub knows it ("" when not a command).
    static std::string commandName(Family family, const uint8_t* frame, size_t len);

private:
    struct Planned {
        int64_t at;
        Bytes bytes;
    };
    void handleFrame(const uint8_t* f, size_t len, int64_t now);
    void plan(int64_t at, Bytes bytes);
    bool planReplies(const std::string& name, const uint8_t* f, int64_t now, std::vector<Bytes> afterAnswer,
                     bool withAnswer, Status3 defaultStatus);
    const Failure* failureFor(Failure::Kind kind, const std::string& name) const;
    // The first loss, duplicate or bad-CRC failure that applies to one sensor's motion.
    const Failure* motionFailure(Failure::Kind kind, uint8_t sensorId) const;
    bool chance(int percent);
    void startStreaming(int64_t now);
    void emitMotionUpTo(int64_t now);
    void emitCompassUpTo(int64_t now);
    // The sensor's orientation at time ms: the tumble while tumbling, else none.
    bool tumbleAt(double ms, double q[4]) const;
    void compassSample(double ms, int16_t out[3]);
    bool handleFirmware(const std::string& name, const uint8_t* f, size_t len, int64_t now);
    void refuseAck(const std::string& name, const uint8_t* f, int64_t now);
    std::string maskedLine(const std::string& name, const uint8_t* f, size_t len) const;
    Status3 answerFor(const std::string& name, Status3 fallback) const;

    Config cfg_;
    uint8_t hubAddr_;
    mutable std::mutex mutex_;
    Bytes in_;
    std::deque<Planned> out_;
    std::mt19937_64 rng_;
    bool disconnected_ = false;
    bool streaming_ = false;
    int errorReportsSent_ = 0;
    int ignoredQueries_ = 0;
    double nextErrorReportMs_ = 0;
    // Compass samples: 0 none pending, a sensor id, or 0xFF for every sensor.
    uint8_t compassPending_ = 0;
    uint8_t compassTarget_ = 0;
    bool compassRunning_ = false;
    double nextCompassMs_ = 0;
    std::map<uint8_t, uint64_t> compassSent_;
    std::vector<CommandRecord> log_;
    std::vector<Bytes> sentMotion_;
    double nextTickMs_ = 0;
    std::deque<std::vector<uint8_t>> correctionQueue_;
    std::vector<uint8_t> correctionFailing_;
    int correctionRounds_ = 0;
    bool correctionScripted_ = false; // a queue was given: it decides the states after a round
    int64_t lastCorrectionMs_ = 0;
    uint64_t motionTick_ = 0;
    std::map<uint8_t, int> performerIndex_; // sensor id -> the performer's sensor index
    PerformerPose pose_ = PerformerPose::Script;
    std::shared_ptr<const performer::Performer> held_; // motion of a pose control
    uint64_t heldTick_ = 0;
    double streamStartMs_ = -1;
    std::map<uint8_t, uint8_t> motionSeq_;
    std::map<std::string, CommandCount> commands_;
    std::map<uint8_t, SensorCount> sensors_;
    std::map<std::string, int> seenSeq_;
    uint64_t bytesIn_ = 0, bytesOut_ = 0, rejected_ = 0;
    std::function<void(const std::string&)> logger_;

    // Firmware sink.
    struct Receiving {
        bool active = false;
        uint32_t announced = 0;
        Bytes bytes;
        int nextBlock = 0;
        std::array<uint8_t, 16> key{};
        int slot = -1;  // the bundle image it was recognised as, -1 unknown
    };
    std::array<uint8_t, 16> firmwareKey_{};
    std::vector<std::array<uint8_t, 16>> issuedKeys_;
    Receiving receiving_;
    FirmwareCounts firmware_;
    std::vector<TakeOver> takeOvers_;
    std::map<std::pair<int, int>, int> refusals_;  // (sensor, part) -> frames refused
    bool fwStalled_ = false;
    std::map<uint8_t, std::array<float, 12>> compassParams_;
    std::normal_distribution<double> gauss_{0.0, 1.0};
};

// One control line, as the program takes them on stdin:
//   "pose T|A|S|steady|walk|jump"   the performer's motion from the next sample on;
//   "pose T|A DEG", "pose S DEG"   T or A with the arms DEG below the horizontal (negative:
//                               above, -90 to 90), S with the thighs DEG forward (0 to 90);
//   "correct-fail 10,15" / "-"  the outcome of the next correction round not yet queued;
//   "disconnect"                the hub goes away;
//   "fail MODE[=V][@CMD]"       adds a failure mode (parseFailure);
//   "heal [MODE[@CMD]]"         removes that failure mode, or every one.
// False with the reason for a line it does not know.
bool applyControl(Hub& hub, const std::string& line, std::string* error = nullptr);

// Routers in the air from a router file: one per line, tab-separated
//   NAME <tab> LEVEL_DBM <tab> CHANNEL <tab> open|secured [<tab> PASSWORD]
// (a secured router without a password can never be joined); empty lines and lines
// starting with '#' are skipped. False with the line's number and reason on a bad line.
bool parseRouterFile(const std::string& text, std::vector<wire::RouterItem>& routers,
    std::map<std::string, std::string>& passwords, std::string* error = nullptr);

} // namespace hubsim
