// Input assembly, the skeleton solve and the output frames.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "common/bonenames/bonenames.h"
#include "external/kvlib/src/bytes.h"
#include "external/kvlib/src/lib.h"

namespace kvlib {
namespace {

// Earth (X north, Y west, Z up) to BVH (X left, Y up, Z forward) axis change.
const Q& earthToBvh() {
    // The columns are the images of the earth axes: north becomes forward (0, 0, 1), west becomes
    // left (1, 0, 0) and up becomes (0, 1, 0).
    static const Q c = fromColumns(V3{0, 0, 1}, V3{1, 0, 0}, V3{0, 1, 0});
    return c;
}

// Picks the joints that solveStep reduces to a single bending axis when gameFingers is on. The
// in-hand bones (r = 6, 11, 16, 21) are among them.
bool isFingerFlexJoint(int bone) {
    for (int base : {23, 54}) {
        const int r = bone - base;
        if (r >= 6 && r <= 30) return true;  // index .. extra finger (thumb excluded)
    }
    return false;
}

// `facingEarth` = facing * earthToBvh(), the same for every bone of a step.
Q sensorGlobal(const Avatar& a, int bone, const Q& facingEarth) {
    const Sample& s = a.last[bone];
    const Q qs = qnormalized({s.q[0], s.q[1], s.q[2], s.q[3]});
    // Read from right to left: mount goes from bone to sensor axes, qs from sensor to earth, and
    // facingEarth from earth to the turned BVH frame. sensorGlobalOf builds the same product from
    // a snapshot, so the two must stay alike.
    return qnormalized(facingEarth * qs * a.mount[bone]);
}

void smoothStep(Avatar& a) {
    // Exponential smoothing: each step moves the kept rotation 1/f of the way to the new one, so f
    // = 5 covers 20 percent of the gap. The result replaces globalRot, which is why this has to
    // run before local rotations and positions are derived.
    if (!a.smoothOn) return;
    for (size_t j = 0; j < a.joints.size(); ++j) {
        const int bone = a.joints[j].bone;
        int f = a.smooth.globalRot;
        if (bone == 0) f = a.smooth.hipRot;
        else if (bone == 3 || bone == 6) f = a.smooth.feetRot;
        if (f < 1) f = 1;
        if (f > 50) f = 50;
        if (f == 1) {
            // With f = 1 nothing is filtered, but the kept rotation still follows, so a later,
            // larger factor starts from the current pose and not from an old one.
            a.smoothRot[j] = a.globalRot[j];
            continue;
        }
        a.smoothRot[j] = slerp(a.smoothRot[j], a.globalRot[j], 1.0 / f);
        a.globalRot[j] = a.smoothRot[j];
    }
}

// Contact candidates: 0 hips, 1 right heel, 2 right toe, 3 left heel, 4 left toe,
// 5 right hand, 6 left hand. Positions relative to the root.
void contactCandidates(const Avatar& a, V3 out[kCandidates], bool use[kCandidates]) {
    const double heel = a.dims[10], footLen = a.dims[11];
    auto at = [&](int bone) { return a.jointOfBone[bone]; };
    // Each leg needs a sensor on its thigh or its shank. If one leg has neither, all four foot
    // points are switched off, not just those of that leg.
    const bool legs = (a.sensorOf[1] || a.sensorOf[2]) && (a.sensorOf[4] || a.sensorOf[5]);
    const bool hands = a.kalman.switches[2] != 0, hip = a.kalman.switches[3] != 0;
    const int feet[2] = {3, 6};
    for (int s = 0; s < 2; ++s) {
        const int j = at(feet[s]);
        const Q& g = a.globalRot[j];
        // With s = 0 for the right foot and 1 for the left, this fills slots 1 and 3 with the
        // heels and 2 and 4 with the toes. The heel point lies 5 cm behind the ankle joint. a.pos
        // must still be relative to the root here, before solveStep adds rootPos.
        out[1 + 2 * s] = a.pos[j] + rotate(g, V3{0, -heel, -0.05});
        out[2 + 2 * s] = a.pos[j] + rotate(g, V3{0, -heel, 0.75 * footLen});
        use[1 + 2 * s] = use[2 + 2 * s] = legs;
    }
    out[0] = a.pos[0];
    use[0] = hip;
    out[5] = a.pos[at(10)];
    out[6] = a.pos[at(14)];
    use[5] = use[6] = hands;
}

constexpr double kFreeFallG = 0.3, kLoadedG = 0.7;

// Decides the contacts of this step and places the root: stance keeps each contact's
// world position, flight keeps the horizontal velocity under gravity, the lowest contact
// stands on the ground.
void solveRoot(Lib& L, Avatar& a) {
    ContactState& cs = a.cs;
    // Upper leg, lower leg and heel height; the default dimensions give 0.44 + 0.42 + 0.08 = 0.94
    // m.
    const double standing = double(a.dims[8]) + a.dims[9] + a.dims[10];
    const double hz = a.hz > 0 ? a.hz : 120;
    const double dt = 1.0 / hz;
    if (!a.rootInit) {
        a.rootPos = {0, standing + a.ground, 0};
        a.rootInit = true;
        cs = ContactState{};
    }
    // ownContact holds what the solver decides by itself, contact what remains after the user's
    // edits.
    std::memset(a.contact, 0, sizeof a.contact);
    std::memset(a.ownContact, 0, sizeof a.ownContact);
    // upper-body and arm modes: the root stays at standing height
    if (a.combination == 0 || a.combination == 1) {
        a.rootPos.y = standing + a.ground;
        // The candidates are not tracked in these modes, so a speed taken against the old
        // prevWorld would be meaningless once a full-body mode returns.
        cs.havePrev = false;
        return;
    }
    V3 rel[kCandidates];
    bool use[kCandidates];
    contactCandidates(a, rel, use);
    // no feet to stand on (a leg without sensors): the root keeps standing height, as in
    // the upper-body modes; hands or hips alone would pull the body down until they touch
    if (std::none_of(use + 1, use + 5, [](bool u) { return u; })) {
        a.rootPos.y = standing + a.ground;
        cs = ContactState{};
        return;
    }
    // free fall ends every contact: the hips sensor feels almost no specific force, shortly
    // after it felt the body's weight (a reading that stays low is a sensor fault, not a jump)
    bool freeFall = false;
    if (a.sensorOf[0] && a.haveSample[0]) {
        const Sample& h = a.last[0];
        const double f = std::sqrt(double(h.acc[0]) * h.acc[0] + double(h.acc[1]) * h.acc[1] +
                                   double(h.acc[2]) * h.acc[2]) * kAccPerUnit;
        // loadedAt remembers the last step that carried weight. Free fall is accepted for hz steps
        // after it, which is one second; readings between 0.3 and 0.7 g neither start a fall nor
        // renew the load.
        if (f >= kLoadedG) a.loadedAt = a.stepIndex;
        freeFall = f < kFreeFallG && a.loadedAt >= 0 && a.stepIndex - a.loadedAt <= static_cast<int64_t>(hz);
    }
    // predicted root: from the contacts held so far (the lowest one leads; contacts that
    // disagree with it by more than a centimetre are left out), else ballistic
    V3 root = a.rootPos;
    int held = 0;
    int lead = -1;
    // In free fall this loop does not run, so lead stays -1 and the ballistic branch below is
    // taken even if contacts were active until now.
    for (int c = 0; c < kCandidates && !freeFall; ++c)
        if (cs.active[c] && use[c] && (lead < 0 || rel[c].y < rel[lead].y)) lead = c;
    if (lead >= 0) {
        // A held contact must stay at its anchor, so the root has to be at the anchor minus the
        // contact's offset from the root. Each contact gives one such estimate, and those that
        // agree are averaged.
        const V3 r0 = cs.anchor[lead] - rel[lead];
        V3 sum;
        for (int c = 0; c < kCandidates; ++c) {
            if (!cs.active[c] || !use[c]) continue;
            const V3 r = cs.anchor[c] - rel[c];
            if (std::hypot(r.x - r0.x, r.z - r0.z) > 0.01) continue;
            sum = sum + r;
            ++held;
        }
        // held is at least 1 here, because the leading contact agrees with itself at distance 0.
        root = sum * (1.0 / held);
    } else {
        // takeoff: the velocity at the end of the last stance step, not its average
        if (freeFall && std::any_of(cs.active, cs.active + kCandidates, [](bool c) { return c; }))
            cs.rootVel = cs.rootVel * 1.5 - a.stanceVelPrev * 0.5;
        // The root moves with the present velocity first and gravity changes the velocity
        // afterwards, by 9.81 / 120 = 0.082 m/s per step at 120 Hz.
        root = a.rootPos + cs.rootVel * dt;
        cs.rootVel.y -= 9.81 * dt;
    }
    // decision
    const int level = L.contactLevel;
    // Each contact level widens the height tolerance by half: the default 0.013 m becomes 0.026 m
    // at level 2.
    const double tol = std::fabs(a.kalman.values2[3]) * (1.0 + 0.5 * level);
    const double vtol = std::fabs(a.kalman.values2[5]);
    double lowest = 1e9;
    for (int c = 0; c < kCandidates; ++c)
        if (use[c]) lowest = std::min(lowest, root.y + rel[c].y);
    // While a contact is held the height test is waived; without one, the lowest candidate has to
    // come within 5 cm of the ground before anything can touch.
    const bool nearGround = lowest <= a.ground + 0.05 || held > 0;
    bool now[kCandidates] = {};
    for (int c = 0; c < kCandidates; ++c) {
        if (!use[c] || !nearGround) continue;
        const V3 p = root + rel[c];
        double speed = 0;
        if (cs.havePrev) {
            // in flight the root's own motion is a guess: judge the candidate against the body
            const V3 v = held > 0 ? (p - cs.prevWorld[c]) * hz : (rel[c] - (cs.prevWorld[c] - a.rootPos)) * hz;
            speed = std::hypot(v.x, v.z);
        }
        // Height is measured from the lowest candidate, not from the ground, so the lowest one
        // passes this half of the test and its speed decides. On the first step no speed is known
        // and 0 is used.
        now[c] = p.y - lowest <= tol && speed < vtol;
    }
    // This comes before the edits, so an edit of 1 can still set a contact during free fall.
    if (freeFall) std::fill(now, now + kCandidates, false);
    // user edits override (replay), per contact point
    static const int kPointOfCandidate[kCandidates] = {0, 1, 1, 2, 2, 3, 4};
    for (int c = 0; c < kCandidates; ++c)
        if (now[c]) a.ownContact[kPointOfCandidate[c]] = 1;
    if (a.contactEdits) {
        const int64_t frame = a.stepIndex - a.frameBase;
        // The edits hold five values per frame; frame 2 uses entries 10 to 14 and needs a size of
        // at least 15. Frames outside the list keep the solver's own decision.
        if (frame >= 0 && static_cast<size_t>(frame) * 5 + 5 <= a.contactEdits->size())
            for (int c = 0; c < kCandidates; ++c) {
                const int8_t e = (*a.contactEdits)[static_cast<size_t>(frame) * 5 + kPointOfCandidate[c]];
                // A negative entry leaves the decision alone, 1 sets the contact if the candidate
                // is usable, and other values clear it.
                if (e >= 0) now[c] = e == 1 && use[c];
            }
    }
    int held2 = 0;
    V3 sum2;
    double lowY = 1e9;
    int lead2 = -1;
    for (int c = 0; c < kCandidates; ++c) {
        // A contact that begins now is pinned where the predicted root puts it; one that continues
        // keeps its old anchor, which is what prevents foot sliding.
        if (now[c] && !cs.active[c]) cs.anchor[c] = root + rel[c];
        if (now[c] && (lead2 < 0 || rel[c].y < rel[lead2].y)) lead2 = c;
        cs.active[c] = now[c];
    }
    for (int c = 0; c < kCandidates; ++c) {
        if (!now[c]) continue;
        const V3 r = cs.anchor[c] - rel[c];
        const V3 r0 = cs.anchor[lead2] - rel[lead2];
        // Taken before the agreement test, so a contact left out of the horizontal average still
        // counts when the lowest point is put on the ground.
        lowY = std::min(lowY, rel[c].y);
        if (std::hypot(r.x - r0.x, r.z - r0.z) > 0.01) continue;
        sum2 = sum2 + r;
        ++held2;
    }
    if (held2 > 0) {
        const V3 r = sum2 * (1.0 / held2);
        root.x = r.x;
        root.z = r.z;
        root.y = a.ground - lowY;  // the lowest contact stands on the ground
        // The anchors get the heights that belong to the new root. With the ground at 0 and
        // offsets of -0.94 and -0.93 the root stands at 0.94 and the anchors at 0 and 0.01, so the
        // next prediction gives the same height.
        for (int c = 0; c < kCandidates; ++c)
            if (now[c]) cs.anchor[c].y = a.ground + rel[c].y - lowY;
        // Must be copied before rootVel is overwritten. rootVel is the average over a step, so
        // takeoff extrapolates by half a step: 1.0 followed by 1.2 m/s gives 1.2 * 1.5 - 1.0 * 0.5
        // = 1.3.
        a.stanceVelPrev = cs.rootVel;
        cs.rootVel = (root - a.rootPos) * hz;
    } else if (root.y + (lowest - root.y) < a.ground) {
        // Without a contact, a body that would sink is lifted until its lowest candidate touches,
        // and its vertical speed is dropped so that it does not go on falling.
        root.y += a.ground - lowest;  // never below the ground
        cs.rootVel.y = 0;
    }
    if (!std::isfinite(root.x) || !std::isfinite(root.y) || !std::isfinite(root.z)) {
        root = {0, standing + a.ground, 0};
        cs = ContactState{};
    }
    a.rootPos = root;
    // Stored for unused candidates as well, so that one which becomes usable later has a previous
    // position to take its speed from.
    for (int c = 0; c < kCandidates; ++c) cs.prevWorld[c] = root + rel[c];
    cs.havePrev = true;
    for (int c = 0; c < kCandidates; ++c)
        if (now[c]) a.contact[kPointOfCandidate[c]] = 1;
}

// Action state from the root's motion and height: 0 standing, 1 walking, 2 running,
// 3 jumping, 4 crouching, 5 sitting.
void solveAction(Avatar& a) {
    const double hz = a.hz > 0 ? a.hz : 120;
    const double speed = std::hypot(a.cs.rootVel.x, a.cs.rootVel.z);
    // The weight gives the averaged speed a time constant of half a second, 1/60 per step at 120
    // Hz, so a single quick step does not switch walking to running.
    const double k = 1.0 / (0.5 * hz);
    a.speedAvg += (speed - a.speedAvg) * k;
    const double standing = double(a.dims[8]) + a.dims[9] + a.dims[10];
    const double h = standing > 0 ? (a.rootPos.y - a.ground) / standing : 1.0;
    bool any = false;
    for (bool c : a.cs.active) any = any || c;
    int state;
    // The first match decides, so height goes before speed. With a standing height of 0.94 m,
    // sitting starts below about 0.52 m and crouching below 0.75 m; a jump needs no contact and a
    // root more than 5 cm above standing.
    if (a.combination == 0 || a.combination == 1) state = 0;
    else if (!any && a.rootPos.y - a.ground > standing + 0.05) state = 3;
    else if (h < 0.55) state = 5;
    else if (h < 0.8) state = 4;
    else if (a.speedAvg > 2.0) state = 2;
    else if (a.speedAvg > 0.3) state = 1;
    else state = 0;
    // -1 means no change, and emitStep sends its action text just for values from 0 up.
    a.actionChanged = state != a.action ? state : -1;
    a.action = state;
}

}  // namespace

// Solves one step in a fixed order: global rotations, smoothing, local rotations, offsets from the
// root, root, action, world positions, velocities. Each stage reads what the one before it wrote,
// and stepIndex advances at the end, so code that runs afterwards finds this step as stepIndex -
// 1.
void solveStep(Lib& L, Avatar& a) {
    const size_t n = a.joints.size();
    const Q model = axisAngleRad({1, 0, 0}, a.pitch * M_PI / 180.0) *
                    axisAngleRad({0, 0, 1}, a.roll * M_PI / 180.0);
    // Takes out the calibrated heading, adds faceAngle, and then tilts the result by roll and
    // pitch.
    const Q facing = model * yawDeg(-a.heading + a.faceAngle);
    // A bone whose sensor was claimed by another bone or a prop fails the boneOfSensor test and is
    // posed like a bone without a sensor.
    auto hasSensor = [&](int bone) { return bone >= 0 && a.haveSample[bone] && a.boneOfSensor[a.sensorOf[bone]] == bone && a.sensorOf[bone]; };
    auto propSensor = [&](int bone) {
        return bone >= 160 && bone <= 164 && a.props[bone - 160].sensor && a.haveSample[bone];
    };
    // globals of sensor bones
    std::vector<Q>& G = a.globalRot;
    const Q facingEarth = facing * earthToBvh();
    auto sensorG = [&](int bone, Q& out) {
        if (!(hasSensor(bone) || propSensor(bone))) return false;
        out = sensorGlobal(a, bone, facingEarth);
        return true;
    };
    // Fetched before the loop because the spine joints between these three are visited before 18
    // and 15, whose entries in G would still be those of the last step.
    Q gHips, gSpine2, gHead;
    const bool hHips = sensorG(0, gHips), hSpine2 = sensorG(18, gSpine2), hHead = sensorG(15, gHead);
    for (size_t j = 0; j < n; ++j) {
        const int bone = a.joints[j].bone;
        const int p = a.joints[j].parent;
        const Q parentG = p >= 0 ? G[p] : facing;
        Q g;
        if (sensorG(bone, g)) {
        } else if ((bone == 20 || bone == 19) && hHips && hSpine2) {
            // Without their own sensors the lower spine bones share the turn between hips and 18:
            // bone 20 takes one third of it, bone 19 two thirds. Bones 17 and 16 do the same
            // between 18 and the head.
            g = slerp(gHips, gSpine2, bone == 20 ? 1.0 / 3 : 2.0 / 3);
        } else if ((bone == 17 || bone == 16) && hSpine2 && hHead) {
            g = slerp(gSpine2, gHead, bone == 17 ? 1.0 / 3 : 2.0 / 3);
        } else {
            // Following the parent means a local rotation of zero; a root without a sensor takes
            // facing.
            g = parentG;
        }
        if (L.gameFingers && p >= 0 && isFingerFlexJoint(bone)) {
            Q local = conj(parentG) * g;
            // Keeping just w and z leaves the part of the rotation about the local Z axis. The
            // global rotation is rebuilt from it, so the next finger bone hangs on the restricted
            // one.
            local = qnormalized({local.w, 0, 0, local.z});
            g = parentG * local;
        }
        G[j] = g;
    }
    smoothStep(a);
    for (size_t j = 0; j < n; ++j) {
        const int p = a.joints[j].parent;
        a.localRot[j] = p >= 0 ? qnormalized(conj(G[p]) * G[j]) : G[j];
    }
    // positions relative to the root, then the root from the contacts
    a.pos[0] = V3{};
    for (size_t j = 1; j < n; ++j) {
        const Joint& jt = a.joints[j];
        // The offset is turned by the parent's rotation, not by the joint's own, which moves the
        // children instead.
        a.pos[j] = a.pos[jt.parent] + rotate(G[jt.parent], jt.offset);
    }
    solveRoot(L, a);
    solveAction(a);
    for (size_t j = 0; j < n; ++j) a.pos[j] = a.pos[j] + a.rootPos;
    const double hz = a.hz > 0 ? a.hz : 120;
    for (size_t j = 0; j < n; ++j) {
        // The first step has no earlier position, so its velocity is zero.
        a.vel[j] = a.stepIndex > 0 ? (a.pos[j] - a.prevPos[j]) * hz : V3{};
        a.prevPos[j] = a.pos[j];
    }
    ++a.stepIndex;
    L.counters.stepsSolved++;
}

namespace {

// NaN or infinity becomes 0, so one bad value does not spread into an output frame.
float fin(double v) {
    const float f = static_cast<float>(v);
    return std::isfinite(f) ? f : 0.0f;
}

// Copied bytewise because header fields lie at offsets such as 2 and 6, which are not aligned for
// 32 bits.
void putU32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

// Header and values of one output frame into `f` (64 + 4 x values bytes).
void makeFrame(uint8_t* f, bool oldLayout, const std::vector<float>& vals, bool disp, bool ref, int index,
               const std::string& name) {
    frameHeader(f, oldLayout, static_cast<uint32_t>(vals.size()), disp, ref, index, name);
    if (!vals.empty()) std::memcpy(f + 64, vals.data(), vals.size() * 4);
}

// Header bytes 0-1 of the frames of a step made from hub frames (live or replayed): the
// sequence number those frames carried and which of their two samples it is, so that a
// reader can tell every frame's instant (and its delay) on its own; 0 and 0 otherwise.
void markInstant(uint8_t* f, const StepOut& s)
{
    // Has to run after makeFrame, since frameHeader clears all 64 bytes. One byte is written, so
    // the low 8 bits of the sequence number are kept.
    if (s.instantSeq < 0)
        return;
    f[0] = static_cast<uint8_t>(s.instantSeq);
    f[1] = static_cast<uint8_t>(s.instantSample);
}

// What the render road gets for one step; the stale bones follow it.
struct RenderRec {
    BVH_STICKCONTACT contacts[5];
    float gravity[3];
    int index;
    bool lighten;
    // That many ints follow directly behind the record in the same memory block.
    unsigned lightenCount;
    const float* vals;
    uint64_t count;
};

V3 centreOfMass(const Avatar& a, const StepOut& st) {
    struct Seg {
        int from, to;
        double mass;
    };
    // The shares add up to 1. A segment from a bone to itself, such as {10, 10}, puts the mass of
    // a hand or foot on its joint.
    static const Seg kSegs[] = {{0, 17, 0.497}, {16, 15, 0.081}, {8, 9, 0.028},  {12, 13, 0.028},
                                {9, 10, 0.016}, {13, 14, 0.016}, {10, 10, 0.006}, {14, 14, 0.006},
                                {1, 2, 0.100},  {4, 5, 0.100},   {2, 3, 0.0465}, {5, 6, 0.0465},
                                {3, 3, 0.0145}, {6, 6, 0.0145}};
    V3 sum;
    double m = 0;
    for (const Seg& s : kSegs) {
        const int a0 = a.jointOfBone[s.from], a1 = a.jointOfBone[s.to];
        // A segment with a missing joint is left out, and dividing by the mass actually summed
        // keeps the result an average of the others.
        if (a0 < 0 || a1 < 0) continue;
        sum = sum + (st.pos[a0] + st.pos[a1]) * (0.5 * s.mass);
        m += s.mass;
    }
    return m > 0 ? sum * (1.0 / m) : st.pos[0];
}

}  // namespace

void frameHeader(uint8_t* h, bool oldLayout, uint32_t count, bool disp, bool ref, int avatar,
                 const std::string& name) {
    std::memset(h, 0, 64);
    char nm[32] = {};
    // At most 31 bytes are copied, so the last byte of nm stays zero and the name is terminated in
    // both layouts.
    std::strncpy(nm, name.c_str(), 31);
    if (!oldLayout) {
        putU32(h + 2, 0x01000003u);
        putU32(h + 6, count);
        putU32(h + 10, disp ? 1u : 0u);
        putU32(h + 14, ref ? 1u : 0u);
        putU32(h + 18, static_cast<uint32_t>(avatar));
        std::memcpy(h + 22, nm, 32);
    } else {
        putU32(h + 2, 0x01010000u);
        // The old layout has 16 bits for the count and one byte per flag, which moves the name
        // from offset 22 to 14.
        const uint16_t c16 = static_cast<uint16_t>(count);
        std::memcpy(h + 6, &c16, 2);
        h[8] = disp ? 1 : 0;
        h[9] = ref ? 1 : 0;
        putU32(h + 10, static_cast<uint32_t>(avatar));
        std::memcpy(h + 14, nm, 32);
    }
}

void bvhValues(const Avatar& a, const StepOut& s, const Format& f, bool withReference,
               std::vector<float>& out) {
    const size_t n = a.joints.size();
    // Must match what the loop writes, because it goes through a bare pointer. 59 joints give 3 +
    // 177 = 180 values, or 354 with displacement. The test on n keeps n - 1 from wrapping for an
    // empty skeleton.
    out.resize((withReference ? 6 : 0) + (n ? 3 + n * 3 + (f.displacement ? (n - 1) * 3 : 0) : 0));
    float* o = out.data();
    if (withReference)
        for (int i = 0; i < 6; ++i) *o++ = 0.0f;
    double e[3];
    for (size_t j = 0; j < n; ++j) {
        if (j == 0) {
            *o++ = fin(s.pos[0].x * 100);
            *o++ = fin(s.pos[0].y * 100);
            *o++ = fin(s.pos[0].z * 100);
        } else if (f.displacement) {
            *o++ = fin(a.joints[j].offset.x * 100);
            *o++ = fin(a.joints[j].offset.y * 100);
            *o++ = fin(a.joints[j].offset.z * 100);
        }
        eulerDegrees(s.localRot[j], f.order, e);
        *o++ = fin(e[0]);
        *o++ = fin(e[1]);
        *o++ = fin(e[2]);
    }
}

void calcValues(const Avatar& a, const StepOut& s, const Format& f, std::vector<float>& v) {
    v.resize(static_cast<size_t>(bonenames::kJointCount) * 16 + 2);
    float* o = v.data();
    const int* order = bonenames::calcJointOrder();
    const double hz = a.hz > 0 ? a.hz : 120;
    const Q facingInv = conj(yawDeg(-a.heading + a.faceAngle));
    for (int k = 0; k < bonenames::kJointCount; ++k) {
        const int bone = order[k];
        const int j = a.jointOfBone[bone];
        const V3 p = j >= 0 ? s.pos[j] : V3{};
        const V3 vel = j >= 0 ? s.vel[j] : V3{};
        Q q = j >= 0 ? s.globalRot[j] : Q{};
        const bool sensed = s.haveSample[bone] && a.sensorOf[bone];
        // Type 1 is the rotation against the parent, 2 the raw sensor value, 3 the global rotation
        // without the facing yaw, and 4 the same rotation expressed in earth axes. If the needed
        // joint or sample is missing, types 1 and 2 fall back to the global rotation.
        if (f.quatType == 1 && j >= 0) q = s.localRot[j];
        else if (f.quatType == 2 && sensed)
            q = {s.last[bone].q[0], s.last[bone].q[1], s.last[bone].q[2], s.last[bone].q[3]};
        else if (f.quatType == 3) q = facingInv * q;
        else if (f.quatType == 4) q = conj(earthToBvh()) * q * earthToBvh();
        V3 acc, gyro;
        if (sensed) {
            const Sample& smp = s.last[bone];
            acc = V3{double(smp.acc[0]), double(smp.acc[1]), double(smp.acc[2])} * kAccPerUnit;
            gyro = V3{double(smp.gyro[0]), double(smp.gyro[1]), double(smp.gyro[2])} * kGyroPerUnit;
            if (f.accType == 1 || f.gyroType == 1) {
                const Q sensorToWorld = q * conj(a.mount[bone]);
                // A sensor at rest measures 1 g upwards, so taking 1 from Y leaves the
                // acceleration of the movement alone.
                if (f.accType == 1) acc = rotate(sensorToWorld, acc) - V3{0, 1, 0};
                if (f.gyroType == 1) gyro = rotate(sensorToWorld, gyro);
            }
        }
        const double vals[16] = {p.x, p.y, p.z, vel.x, vel.y, vel.z, q.w, q.x, q.y, q.z,
                                 acc.x, acc.y, acc.z, gyro.x, gyro.y, gyro.z};
        for (double d : vals) *o++ = fin(d);
        // After 21 joints, at index 336, come the time in seconds and the step number. Joints from
        // k = 21 on therefore start at 16 * k + 2.
        if (k == 20) {
            *o++ = fin((s.stepIndex - 1) / hz);
            *o++ = fin(double(s.stepIndex - 1));
        }
    }
}

Q sensorGlobalOf(const Avatar& a, const StepOut& s, int bone) {
    const Q model = axisAngleRad({1, 0, 0}, a.pitch * M_PI / 180.0) *
                    axisAngleRad({0, 0, 1}, a.roll * M_PI / 180.0);
    const Q facing = model * yawDeg(-a.heading + a.faceAngle);
    const Sample& smp = s.last[bone];
    const Q qs = qnormalized({smp.q[0], smp.q[1], smp.q[2], smp.q[3]});
    return qnormalized(facing * earthToBvh() * qs * a.mount[bone]);
}

// Builds all outputs of one step now but queues their delivery. The queued functions hold batch
// memory or shared pointers, not a or s, because emitOutputs reuses its snapshot for the next
// step.
void emitStep(Lib& L, int index, const Avatar& a, const StepOut& s, Batch& out, bool toFiles) {
    const Format& f = L.fmt;
    // the render road's values; the BVH frame without the reference block is the same
    std::vector<float>* road = nullptr;
    if (L.motreelOpen) {
        road = &out.floats();
        bvhValues(a, s, f, false, *road);
    }
    if (L.bvhOn) {
        static thread_local std::vector<float> v;
        const std::vector<float>* vals = road;
        // The rendered values serve for the BVH frame too unless a reference block is wanted; they
        // are then computed again with the six leading zeros.
        if (!vals || f.reference) {
            bvhValues(a, s, f, f.reference, v);
            vals = &v;
        }
        const uint32_t size = static_cast<uint32_t>(64 + vals->size() * 4);
        uint8_t* frame = out.bytes(size);
        makeFrame(frame, f.oldHeader, *vals, f.displacement, f.reference, index, a.name);
        markInstant(frame, s);
        L.counters.bvhBuilt++;
        out.push_back([frame, size] {
            lib().reg.invoke(kSlotBvh, [&](void* fn, void* user) {
                reinterpret_cast<KVFrameCallback>(fn)(user, frame, static_cast<int>(size));
            });
        });
    }
    if (L.calcOn) {
        static thread_local std::vector<float> v;
        calcValues(a, s, f, v);
        const uint32_t size = static_cast<uint32_t>(64 + v.size() * 4);
        uint8_t* frame = out.bytes(size);
        makeFrame(frame, false, v, false, false, index, a.name);
        markInstant(frame, s);
        L.counters.calcBuilt++;
        out.push_back([frame, size] {
            lib().reg.invoke(kSlotCalc, [&](void* fn, void* user) {
                reinterpret_cast<KVFrameCallback>(fn)(user, frame, static_cast<int>(size));
            });
        });
    }
    if (toFiles) {
        if (Avatar* owner = L.at(index)) {
            if (owner->exportBvh) exportWrite(*owner->exportBvh, a, s, road, &f);
            if (owner->exportCalc) exportWrite(*owner->exportCalc, a, s);
        }
    }
    // props carrying a sensor: where they are and how they are turned
    for (int p = 0; p < 5; ++p) {
        const int bone = 160 + p;
        if (!a.props[p].sensor || !s.haveSample[bone] || !L.reg.isSet(kSlotProp)) continue;
        auto rec = std::make_shared<KVPropData>();
        rec->prop = p;
        rec->sensorId = a.props[p].sensor;
        Q g;
        V3 at;
        const int j = a.jointOfBone[bone];
        if (j >= 0) {
            g = s.globalRot[j];
            at = s.pos[j];
        } else {
            int pj = a.jointOfBone[a.props[p].parent];
            // A prop without its own joint is placed from its parent's joint, or from the right
            // hand or the root if that is missing. The install offset turns with that joint, while
            // the rotation comes straight from the prop's sensor.
            if (pj < 0) pj = a.jointOfBone[10];
            if (pj < 0) pj = 0;
            g = sensorGlobalOf(a, s, bone);
            const KVPropInstallation& in = a.props[p].install;
            at = s.pos[pj] + rotate(s.globalRot[pj], V3{in.values[0], in.values[1], in.values[2]});
        }
        const double pv[3] = {at.x, at.y, at.z}, qv[4] = {g.w, g.x, g.y, g.z};
        for (int k = 0; k < 3; ++k) rec->position[k] = fin(pv[k]);
        for (int k = 0; k < 4; ++k) rec->rotation[k] = fin(qv[k]);
        out.push_back([rec, index] {
            lib().reg.invoke(kSlotProp, [&](void* fn, void* user) {
                reinterpret_cast<KVPropDataCallback>(fn)(user, index, rec.get());
            });
        });
    }
    const V3 com = centreOfMass(a, s);
    if (road) {
        const size_t nLighten = s.lighten ? s.lighten->size() : 0;
        // The record and its list of stale bones share one block, which the queued function
        // reaches through r + 1.
        uint8_t* mem = out.bytes(sizeof(RenderRec) + nLighten * sizeof(int));
        RenderRec* r = new (mem) RenderRec;
        static const int kContactBones[5] = {0, 3, 6, 10, 14};
        for (int c = 0; c < 5; ++c) {
            const int j = a.jointOfBone[kContactBones[c]];
            const V3 p = j >= 0 ? s.pos[j] : V3{};
            r->contacts[c] = BVH_STICKCONTACT{fin(p.x), fin(p.y), fin(p.z), s.contact[c], {0, 0, 0}};
        }
        r->gravity[0] = fin(com.x);
        r->gravity[1] = fin(com.y);
        r->gravity[2] = fin(com.z);
        r->index = index;
        // A list that is present but empty says that no bone is stale any more; no list says that
        // nothing changed.
        r->lighten = s.lighten != nullptr;
        r->lightenCount = static_cast<unsigned>(nLighten);
        r->vals = road->data();
        r->count = road->size();
        if (nLighten) std::memcpy(mem + sizeof(RenderRec), s.lighten->data(), nLighten * sizeof(int));
        L.counters.renderFrames++;
        out.push_back([r] {
            lib().reg.invoke(kSlotFactory, [&](void* fn, void*) {
                Factory* fac = static_cast<Factory*>(fn);
                BVH_FRAME fr{r->count, r->vals};
                fac->flushFrame(&fr, r->index);
                fac->stickContact(r->contacts, 5, r->index);
                fac->putGravity(r->gravity, r->index);
                if (r->lighten)
                    fac->lightenJoint(reinterpret_cast<const int*>(r + 1), r->lightenCount, r->index);
            });
        });
    }
    if (L.actionOn && s.actionChanged >= 0) {
        static const char* const kStates[6] = {"standing", "walking", "running", "jumping", "crouching", "sitting"};
        char text[96];
        std::snprintf(text, sizeof text, "AID%d-action:%s ||", index, kStates[s.actionChanged]);
        auto t = std::make_shared<std::string>(text);
        out.push_back([t, index] {
            lib().reg.invoke(kSlotAction, [&](void* fn, void* user) {
                reinterpret_cast<KVTextCallback>(fn)(user, index, t->c_str(), static_cast<int>(t->size()));
            });
        });
    }
    if (L.comOn) {
        char text[128];
        std::snprintf(text, sizeof text, "AID%d-vect_Mass:%f %f %f ||", index, fin(com.x), fin(com.y),
                      fin(com.z));
        auto t = std::make_shared<std::string>(text);
        out.push_back([t, index] {
            lib().reg.invoke(kSlotCom, [&](void* fn, void* user) {
                reinterpret_cast<KVTextCallback>(fn)(user, index, t->c_str(), static_cast<int>(t->size()));
            });
        });
    }
}

}  // namespace kvlib

namespace kvlib {

void captureStep(Avatar& a, StepOut& s) {
    s.stepIndex = a.stepIndex;
    s.instantSeq = a.liveSeq;
    s.instantSample = a.liveSample;
    s.globalRot = a.globalRot;
    s.localRot = a.localRot;
    s.pos = a.pos;
    s.vel = a.vel;
    std::memcpy(s.last, a.last, sizeof s.last);
    std::memcpy(s.haveSample, a.haveSample, sizeof s.haveSample);
    // solveStep has already advanced stepIndex, so a sample of the step just solved carries
    // stepIndex - 1.
    for (int b = 0; b < kBones; ++b) s.fresh[b] = a.lastSeenStep[b] >= 0 && a.lastSeenStep[b] == a.stepIndex - 1;
    std::memcpy(s.contact, a.contact, sizeof s.contact);
    std::memcpy(s.ownContact, a.ownContact, sizeof s.ownContact);
    s.actionChanged = a.actionChanged;
    uint8_t stale[kBones] = {};
    // Half a second, 60 steps at 120 Hz, without a sample makes a sensor stale; one that was never
    // seen is stale at once.
    const int64_t limit = (a.hz > 0 ? a.hz : 120) / 2;
    bool changed = false;
    for (int b = 0; b < kBones; ++b) {
        if (a.sensorOf[b] && a.boneOfSensor[a.sensorOf[b]] == b &&
            (a.lastSeenStep[b] < 0 || a.stepIndex - a.lastSeenStep[b] > limit))
            stale[b] = 1;
        changed = changed || stale[b] != a.staleSent[b];
    }
    s.lighten.reset();
    // The list names all stale bones, not just the new ones, and is made when the set differs from
    // the one last sent. staleSent is updated here, so a second capture of the same step carries
    // no list.
    if (changed) {
        a.staleSent.assign(stale, stale + kBones);
        s.lighten = std::make_shared<std::vector<int>>();
        for (int b = 0; b < kBones; ++b)
            if (stale[b]) s.lighten->push_back(b);
    }
}

void emitOutputs(Lib& L, int index, Batch& out) {
    Avatar& a = *L.avatars[index];
    static thread_local StepOut s;  // reused: its vectors keep their storage
    captureStep(a, s);
    emitStep(L, index, a, s, out);
}

}  // namespace kvlib

namespace kvlib {
void saveContactState(const Avatar& a, std::vector<uint8_t>& out) {
    // loadContactState reads these fields in the same order. The last two may be absent in a
    // stored state, so new fields belong at the end.
    ByteWriter w(out);
    w.put(a.cs);
    w.put(static_cast<int32_t>(a.action));
    w.put(a.speedAvg);
    w.put(a.loadedAt);
    w.put(a.stanceVelPrev);
}
bool loadContactState(Avatar& a, ByteReader& r) {
    int32_t action;
    if (!r.get(a.cs) || !r.get(action) || !r.get(a.speedAvg)) return false;
    // the flags arrive as bytes: only 0 and 1 are flags
    auto flag = [](const bool& b) {
        uint8_t v;
        std::memcpy(&v, &b, 1);
        return v <= 1;
    };
    bool ok = flag(a.cs.havePrev) && std::isfinite(a.speedAvg);
    for (int c = 0; c < kCandidates; ++c)
        ok = ok && flag(a.cs.active[c]) && std::isfinite(a.cs.anchor[c].x) && std::isfinite(a.cs.anchor[c].y) &&
            std::isfinite(a.cs.anchor[c].z);
    if (!ok) {
        a.cs = ContactState{};
        return false;
    }
    a.action = action;
    if (!r.get(a.loadedAt) || !r.get(a.stanceVelPrev)) {  // states saved before free-fall detection
        // -1 keeps free fall off until the hips feel weight again, and equal velocities make the
        // takeoff extrapolation return rootVel unchanged.
        a.loadedAt = -1;
        a.stanceVelPrev = a.cs.rootVel;
    }
    return true;
}
}  // namespace kvlib

namespace kvlib {
void zeroOutPosition(Avatar& a) {
    // Anchors and previous positions move together with the root; otherwise the next solveRoot
    // would pull the root back to where its contacts were. A root at (2, 0.94, 1) with an anchor
    // at (2.1, 0, 1) becomes (0, 0.94, 0) and (0.1, 0, 0), the height being kept.
    const V3 shift{a.rootPos.x, 0, a.rootPos.z};
    a.rootPos.x = 0;
    a.rootPos.z = 0;
    for (int c = 0; c < kCandidates; ++c) {
        a.cs.anchor[c] = a.cs.anchor[c] - shift;
        a.cs.prevWorld[c] = a.cs.prevWorld[c] - shift;
    }
}
}  // namespace kvlib
