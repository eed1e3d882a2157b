#pragma once
// A scripted performer: a skeleton motion (calibration poses, arm raises, a squat, a turn
// and a walk) with known sensor mounting errors and heading, turned into the samples each
// sensor would measure: orientation (sensor to earth: X north, Y west, Z up),
// acceleration in g and angular rate in degrees per second, two samples per instant.
// The BVH-side frame is Y up, facing +Z, +X to the performer's left; sensors sit with
// +X along the bone and +Z out of the body.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace performer {

struct Quat {
    double w = 1, x = 0, y = 0, z = 0;
};
struct Vec {
    double x = 0, y = 0, z = 0;
};

struct Sensor {
    int bone;
    uint8_t id;
};

struct Sample {
    Quat q;
    double acc[3];
    double gyro[3];
};

// A hold as the pose table has it, where an angle of its own is not given.
inline constexpr double kAsTable = std::numeric_limits<double>::quiet_NaN();

struct Phase {
    // Tumble: every sensor is held loose in a hand and turned through all orientations.
    enum Kind { Hold, ArmRaise, Squat, Turn, Walk, Stand, Jump, Tumble } kind;
    double seconds;
    int pose = 0;          // Hold: 0 T, 1 A, 2 S, 4 steady
    double amount = 0;     // Turn: degrees; Walk: metres; Jump: height of the flight in metres
    // Hold of T, A or S, as a person holds it: the arms (upper arms, forearms and hands) this
    // many degrees below the horizontal (negative: above it), and in S the thighs this many
    // degrees forward with the shanks as far back (feet flat under the knees' bend).
    double armsDownDeg = kAsTable;
    double thighsForwardDeg = kAsTable;
};

struct Config {
    double hz = 120;
    double headingDeg = 37;
    double maxMountDeg = 25;
    double mountDeg = -1;  // 0 or more: every sensor this far off, about its own random axis
    unsigned seed = 1;
    // metres: Head, Neck, Body, ShoulderWidth, UpperArm, Forearm, Palm, HipWidth, UpperLeg,
    // LowerLeg, HeelHeight, FootLength
    float dims[12] = {0.20f, 0.10f, 0.52f, 0.36f, 0.29f, 0.26f, 0.18f, 0.24f, 0.44f, 0.42f, 0.08f, 0.25f};
};

// The truth of one sample: global bone orientations of the 17 sensed bones and more,
// the hips position and which feet stand. A jump crouches (0.4 s), pushes off with
// straightening legs, flies with its knees a little bent, lands as it pushed off, comes
// back up (0.4 s) and stands; its sensors feel the hips' acceleration on top of gravity.
struct Truth {
    Quat global[23];      // bones 0-22
    Vec hips;             // metres
    bool footDown[2];     // right, left
    Vec foot[2];          // ankle positions
    int phase;
    bool flight = false;  // in the air
};

// The body where a phase starts: its facing, ankles and hips.
struct PhaseStart {
    double yaw = 0;
    Vec foot[2];  // ankles
    Vec hips;
};

class Performer {
public:
    explicit Performer(const Config& c);
    void add(const Phase& p);
    // The standard script: T, A and S holds of 1 s (after 0.5 s of T), then 20 s of arm
    // raises, a squat, a 90 degree turn, a 10 m walk and standing.
    void standardScript();

    const Config& config() const { return c_; }
    const std::vector<Sensor>& sensors() const { return sensors_; }
    int instants() const;                      // two samples each
    double startOf(int phase) const;           // seconds
    int phaseCount() const { return static_cast<int>(phases_.size()); }
    const Phase& phase(int i) const { return phases_[i]; }
    // Samples of sensor s at instant n (sample 2n and 2n + 1).
    void samples(int n, int s, Sample out[2]) const;
    // Samples of every sensor at instant n, the same as samples() gives one by one:
    // out[2 * s + k] is sample k of sensor s. The motion is worked out once for all.
    void allSamples(int n, std::vector<Sample>* out) const;
    Truth truth(int sample) const;

private:
    // What every sensor's samples at one time need: the truth now and one sample later,
    // the hips' acceleration (earth frame) or, in a tumble, the time into it.
    struct Moment {
        Truth now;
        Truth next;
        Vec hipsAcc;
        bool tumble = false;
        double tumbleSeconds = 0;
    };
    // Where each phase starts: its time, its end, the body's state, whether the truth
    // before it was in flight, and the least time from which evaluate may start here
    // (every earlier phase is over for it). Kept as phases are added, so that a sample
    // costs the same wherever it lies in a long script.
    struct Start {
        double t0 = 0;
        double end = 0;
        double from = 0;
        bool flight = false;
        PhaseStart body;
    };

    Truth evaluate(double t) const;
    Truth walkFrom(std::size_t first, double t) const;
    void moments(int n, Moment m[2]) const;
    void sensorSamples(const Moment m[2], int s, Sample out[2]) const;
    Vec hipsAcceleration(double t, const Truth& now) const;  // m/s^2, BVH frame; jumps only
    Quat sensorQuat(int bone, const Quat& g) const;
    PhaseStart firstStart() const;
    Config c_;
    std::vector<Phase> phases_;
    std::vector<Start> starts_;
    bool searchable_ = true;  // no phase of negative or undefined length
    std::vector<Sensor> sensors_;
    Quat mountError_[23];
};

// A sensor turned through all orientations: at time t (seconds) a turn about the earth's
// vertical, then about a tilting horizontal axis, then about its own axis, at rates whose
// ratios are not rational, so the field and gravity directions it sees cover the sphere
// within a few seconds. Periodic in nothing; smooth in t.
Quat tumbleOrientation(double seconds);
// Its sample: orientation, gravity in the sensor frame (g) and the turn rate (deg/s).
Sample tumbleSample(double seconds);

Quat mul(const Quat& a, const Quat& b);
Quat conj(const Quat& a);
Quat axisAngle(double x, double y, double z, double degrees);
Vec rotate(const Quat& q, const Vec& v);

}  // namespace performer
