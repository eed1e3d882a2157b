// Avatar configuration and solver state as bytes (recording chunks and checkpoints).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "external/kvlib/src/bytes.h"
#include "external/kvlib/src/lib.h"

namespace kvlib {

// Contact state has no length in front of it: saveDynamic appends it last and readDynamic hands
// over its reader at that same point, so this pair must agree byte for byte.
void saveContactState(const Avatar& a, std::vector<uint8_t>& out);
bool loadContactState(Avatar& a, ByteReader& r);

// BIND: sensors, accelerometer codes, props' sensors, combination mode, frequency.
void saveBinding(const Avatar& a, std::vector<uint8_t>& out) {
    ByteWriter w(out);
    // The layout has no tags or lengths: one byte per bone for the sensors, one per bone for the
    // codes, the props' sensors, then two 32-bit numbers. loadBinding reads in exactly this order,
    // so a change here needs the same change there.
    w.raw(a.sensorOf, sizeof a.sensorOf);
    for (int b = 0; b < kBones; ++b) w.put(static_cast<uint8_t>(a.accelCode[b]));
    for (const Prop& p : a.props) w.put(p.sensor);
    w.put(static_cast<int32_t>(a.combination));
    w.put(static_cast<int32_t>(a.hz));
}

// Reads everything into locals first, so input that is too short returns false with the avatar
// untouched. Values that read but are out of range do not fail the load; each is replaced by a
// default. Bytes after the last field are ignored.
bool loadBinding(Avatar& a, const uint8_t* p, size_t n) {
    ByteReader r(p, n);
    uint8_t sensors[kBones], codes[kBones], props[5];
    int32_t comb, hz;
    if (!r.raw(sensors, sizeof sensors) || !r.raw(codes, sizeof codes) || !r.raw(props, 5) ||
        !r.get(comb) || !r.get(hz))
        return false;
    std::memcpy(a.sensorOf, sensors, sizeof sensors);
    for (int b = 0; b < kBones; ++b) a.accelCode[b] = codes[b] <= 2 ? codes[b] : 0;
    for (int i = 0; i < 5; ++i) a.props[i].sensor = props[i];
    // Only 0 to 3 are accepted: a stored 3 is kept, while 4 or -1 becomes 2.
    a.combination = comb >= 0 && comb <= 3 ? comb : 2;
    // The upper end is included: 1000 is kept, while 0 and 1001 both become 120.
    a.hz = hz > 0 && hz <= 1000 ? hz : 120;
    // Runs last, so the rebuild sees the new sensor numbers of both bones and props.
    a.rebuildSensorIndex();
    return true;
}

// PARM: solver parameters that change the solve.
void saveParams(const Avatar& a, std::vector<uint8_t>& out) {
    ByteWriter w(out);
    w.put(a.kalman);
    w.put(a.smooth);
    // Flags and plain integers are cast to a fixed width, so the bytes do not depend on the size
    // of bool or int; loadParams reads the same widths back.
    w.put(static_cast<uint8_t>(a.smoothOn));
    w.put(a.ground);
    w.put(a.jointStiff);
    w.put(a.stepStiff);
    w.put(a.stepConstraint);
    w.put(static_cast<uint8_t>(a.climb));
    w.put(static_cast<int32_t>(a.magnetic));
    w.put(a.faceAngle);
    w.put(a.pitch);
    w.put(a.roll);
    for (const Prop& p : a.props) {
        w.put(static_cast<uint8_t>(p.bvhPart));
        w.put(static_cast<int32_t>(p.parent));
        w.put(p.install);
    }
}

bool loadParams(Avatar& a, const uint8_t* p, size_t n) {
    ByteReader r(p, n);
    // A scratch avatar gives each field its exact type for reading. Nothing reaches the real
    // avatar until the props have been read too, so a short block changes nothing.
    Avatar t;
    uint8_t smoothOn, climb;
    int32_t magnetic;
    if (!r.get(t.kalman) || !r.get(t.smooth) || !r.get(smoothOn) || !r.get(t.ground) ||
        !r.get(t.jointStiff) || !r.get(t.stepStiff) || !r.get(t.stepConstraint) || !r.get(climb) ||
        !r.get(magnetic) || !r.get(t.faceAngle) || !r.get(t.pitch) || !r.get(t.roll))
        return false;
    Prop props[5];
    for (Prop& pr : props) {
        uint8_t part;
        int32_t parent;
        if (!r.get(part) || !r.get(parent) || !r.get(pr.install)) return false;
        pr.bvhPart = part != 0;
        // A parent must be 0 to 159: 159 is kept, while 160 or -1 becomes 10.
        pr.parent = parent >= 0 && parent < 160 ? parent : 10;
    }
    // One infinite or NaN parameter would spread through later arithmetic, so it is replaced by 0
    // and the rest of the block is still used.
    auto finite = [](float v) { return std::isfinite(v) ? v : 0.0f; };
    a.kalman = t.kalman;
    a.smooth = t.smooth;
    a.smoothOn = smoothOn != 0;
    a.ground = finite(t.ground);
    a.jointStiff = finite(t.jointStiff);
    a.stepStiff = finite(t.stepStiff);
    a.stepConstraint = finite(t.stepConstraint);
    a.climb = climb != 0;
    a.magnetic = magnetic >= 0 && magnetic <= 2 ? magnetic : 0;
    a.faceAngle = finite(t.faceAngle);
    a.pitch = finite(t.pitch);
    a.roll = finite(t.roll);
    // Copies field by field, not whole props: the sensor number belongs to loadBinding, and
    // assigning the whole struct would overwrite it with the scratch value.
    for (int i = 0; i < 5; ++i) {
        a.props[i].bvhPart = props[i].bvhPart;
        a.props[i].parent = props[i].parent;
        a.props[i].install = props[i].install;
    }
    return true;
}

// STAT / checkpoint: everything the next steps depend on.
void saveDynamic(const Avatar& a, std::vector<uint8_t>& out) {
    ByteWriter w(out);
    w.put(static_cast<uint8_t>(a.haveSeq));
    w.put(a.hiSeq);
    w.put(a.nextSeq);
    for (const PendingStep& st : a.pend) {
        w.put(st.seq);
        // An empty slot is stored as its negative sequence number alone; readDynamic skips on the
        // same test, so the two must stay alike.
        if (st.seq < 0) continue;
        w.put(static_cast<int32_t>(st.count));
        // Only bones that reported are written, each as an index byte and its two samples, with
        // 0xFF closing the list. Bones 3 and 7 give 3, two samples, 7, two samples, 0xFF. This
        // needs kBones to stay at or below 255, or an index could be taken for the end mark.
        for (int b = 0; b < kBones; ++b)
            if (st.reported[b]) {
                w.put(static_cast<uint8_t>(b));
                w.put(st.samples[b * 2]);
                w.put(st.samples[b * 2 + 1]);
            }
        w.put(static_cast<uint8_t>(0xFF));
    }
    for (int b = 0; b < kBones; ++b)
        if (a.haveSample[b]) {
            w.put(static_cast<uint8_t>(b));
            w.put(a.last[b]);
            w.put(a.lastSeenStep[b]);
        }
    w.put(static_cast<uint8_t>(0xFF));
    w.put(a.stepIndex);
    w.put(a.outIndex);
    w.put(a.rootPos);
    w.put(static_cast<uint8_t>(a.rootInit));
    // The joint count goes in front so that readDynamic can refuse a state made for another number
    // of joints before it reads any position.
    w.put(static_cast<uint32_t>(a.prevPos.size()));
    for (const V3& v : a.prevPos) w.put(v);
    // Tells the reader whether filter rotations follow. readDynamic uses it only for that and
    // leaves the avatar's own smoothOn as it is.
    w.put(static_cast<uint8_t>(a.smoothOn));
    if (a.smoothOn)
        for (const Q& q : a.smoothRot) w.put(q);
    w.raw(a.staleSent.data(), a.staleSent.size());
    w.raw(a.contact, sizeof a.contact);
    w.put(static_cast<int32_t>(a.calibStep));
    w.put(static_cast<int32_t>(a.calibN));
    w.put(static_cast<int32_t>(a.calibCount));
    w.put(a.lastProgressSent);
    // The sums are present only while a calibration pose is active; the reader decides from the
    // stored calibStep whether to expect them.
    if (a.calibStep >= 0) {
        w.raw(a.qsum, sizeof a.qsum);
        w.raw(a.accSum, sizeof a.accSum);
    }
    w.put(static_cast<uint8_t>(a.calibrated));
    // Same scheme as the sample lists, with a pose byte before the bone byte. Poses are 0 to 2, so
    // 0xFF in the pose position can close the list.
    for (int pose = 0; pose < 3; ++pose)
        for (int b = 0; b < kBones; ++b)
            if (a.poseHave[pose][b]) {
                w.put(static_cast<uint8_t>(pose));
                w.put(static_cast<uint8_t>(b));
                w.raw(a.poseMean[pose][b], sizeof a.poseMean[pose][b]);
            }
    w.put(static_cast<uint8_t>(0xFF));
    w.raw(a.accA, sizeof a.accA);
    saveContactState(a, out);
}

// Expects at least twelve floats. Both ends count as in range: 0 and 5 pass, while -0.1, 5.1 and
// NaN fail.
bool dimensionsInRange(const float* d12)
{
    for (int i = 0; i < 12; ++i)
        if (!std::isfinite(d12[i]) || d12[i] < 0 || d12[i] > 5)
            return false;
    return true;
}

namespace {

// Largest step or sequence number a state may hold: far beyond any take, far below overflow.
constexpr int64_t kMaxCount = int64_t(1) << 48;

// Takes a flat run of numbers, so dynamicFault can pass a two-dimensional array by its first
// element and its total element count.
bool finiteAll(const double* v, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        if (!std::isfinite(v[i]))
            return false;
    return true;
}
bool finiteV3(const V3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
bool finiteQ(const Q& q)
{
    return std::isfinite(q.w) && std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z);
}

// Reads the bytes into the avatar; the values still have to be checked.
bool readDynamic(Avatar& a, const uint8_t* p, size_t n)
{
    // Mirrors saveDynamic field by field and writes straight into the avatar. A false return can
    // therefore leave it half overwritten, which is why loadDynamic takes a copy first.
    ByteReader r(p, n);
    uint8_t haveSeq;
    if (!r.get(haveSeq) || !r.get(a.hiSeq) || !r.get(a.nextSeq)) return false;
    a.haveSeq = haveSeq != 0;
    for (PendingStep& st : a.pend) {
        // The stream names only the bones that reported, so older flags must be cleared or they
        // would survive the load.
        std::fill(st.reported.begin(), st.reported.end(), 0);
        st.count = 0;
        if (!r.get(st.seq)) return false;
        if (st.seq < 0) continue;
        int32_t count;
        if (!r.get(count)) return false;
        for (;;) {
            uint8_t b;
            if (!r.get(b)) return false;
            // The end mark is tested before the range check, which would otherwise reject it as a
            // bone number. The range check in turn must come before the index is used on the
            // arrays.
            if (b == 0xFF) break;
            if (b >= kBones) return false;
            st.reported[b] = 1;
            if (!r.get(st.samples[b * 2]) || !r.get(st.samples[b * 2 + 1])) return false;
        }
        st.count = count;
    }
    for (bool& h : a.haveSample) h = false;
    for (;;) {
        uint8_t b;
        if (!r.get(b)) return false;
        if (b == 0xFF) break;
        if (b >= kBones) return false;
        a.haveSample[b] = true;
        if (!r.get(a.last[b]) || !r.get(a.lastSeenStep[b])) return false;
    }
    uint8_t rootInit, smoothOn;
    uint32_t np;
    if (!r.get(a.stepIndex) || !r.get(a.outIndex) || !r.get(a.rootPos) || !r.get(rootInit) || !r.get(np))
        return false;
    // The position list keeps the size the avatar already has; a different count is refused, never
    // resized to.
    if (np != a.prevPos.size()) return false;
    a.rootInit = rootInit != 0;
    for (V3& v : a.prevPos)
        if (!r.get(v)) return false;
    if (!r.get(smoothOn)) return false;
    if (smoothOn)
        for (Q& q : a.smoothRot)
            if (!r.get(q)) return false;
    if (!r.raw(a.staleSent.data(), a.staleSent.size()) || !r.raw(a.contact, sizeof a.contact)) return false;
    int32_t cs, cn, cc;
    if (!r.get(cs) || !r.get(cn) || !r.get(cc) || !r.get(a.lastProgressSent)) return false;
    a.calibStep = cs;
    a.calibN = cn;
    a.calibCount = cc;
    if (cs >= 0 && (!r.raw(a.qsum, sizeof a.qsum) || !r.raw(a.accSum, sizeof a.accSum))) return false;
    uint8_t calibrated;
    if (!r.get(calibrated)) return false;
    a.calibrated = calibrated != 0;
    std::memset(a.poseHave, 0, sizeof a.poseHave);
    for (;;) {
        uint8_t pose, b;
        if (!r.get(pose)) return false;
        if (pose == 0xFF) break;
        // The order of these tests matters: pose and bone are both checked before they index
        // poseMean.
        if (pose > 2 || !r.get(b) || b >= kBones || !r.raw(a.poseMean[pose][b], sizeof a.poseMean[pose][b]))
            return false;
        a.poseHave[pose][b] = 1;
    }
    if (!r.raw(a.accA, sizeof a.accA)) return false;
    return loadContactState(a, r);
}

// Why the state just read cannot be used; empty when every value is in range.
std::string dynamicFault(const Avatar& a)
{
    // The sequence window: the next instant to solve, at most the window's size behind the
    // highest one seen, never before it by more than one.
    if (a.nextSeq < 0 || a.hiSeq < 0 || a.nextSeq > kMaxCount || a.hiSeq > kMaxCount)
        return "sequence number out of range";
    // Both numbers were bounded just above, so the subtractions cannot overflow. With hiSeq 100,
    // nextSeq 101 means everything seen is solved and passes, while 102 is refused.
    if (a.hiSeq - a.nextSeq >= kSeqWindow || a.nextSeq - a.hiSeq > 1)
        return "sequence span out of range";
    for (int i = 0; i < kSeqWindow; ++i) {
        const PendingStep& st = a.pend[i];
        if (st.seq < 0)
            continue;
        // An instant lives in the slot given by its number modulo the window, so number kSeqWindow
        // + 3 is valid only in slot 3.
        if (st.seq > a.hiSeq || st.seq % kSeqWindow != i)
            return "pending instant out of range";
        if (st.count < 0 || st.count > kBones)
            return "pending sensor count out of range";
    }
    if (a.stepIndex < 0 || a.stepIndex > kMaxCount || a.outIndex < 0 || a.outIndex > kMaxCount)
        return "step count out of range";
    // Steps are checked only for bones that have a sample; -1 is accepted as well as any step up
    // to the current one.
    for (int b = 0; b < kBones; ++b)
        if (a.haveSample[b] && (a.lastSeenStep[b] < -1 || a.lastSeenStep[b] > a.stepIndex))
            return "sample step out of range";
    if (a.loadedAt < -1 || a.loadedAt > a.stepIndex)
        return "contact step out of range";
    if (!finiteV3(a.rootPos))
        return "root position not a number";
    for (const V3& v : a.prevPos)
        if (!finiteV3(v))
            return "joint position not a number";
    for (const Q& q : a.smoothRot)
        if (!finiteQ(q))
            return "filter state not a number";
    if (a.calibStep < -1 || a.calibStep > 3)
        return "calibration pose out of range";
    if (a.calibN < 0 || a.calibN > 100000 || a.calibCount < 0 || a.calibCount > a.calibN)
        return "calibration count out of range";
    if (!std::isfinite(a.lastProgressSent))
        return "calibration progress not a number";
    // The sums are checked only when calibStep says they were read; otherwise the arrays are not
    // part of the loaded state.
    if (a.calibStep >= 0 &&
        (!finiteAll(&a.qsum[0][0], sizeof a.qsum / sizeof(double)) ||
            !finiteAll(&a.accSum[0][0], sizeof a.accSum / sizeof(double))))
        return "calibration sums not numbers";
    return std::string();
}

}  // namespace

bool loadDynamic(Avatar& a, const uint8_t* p, size_t n, std::string* why)
{
    // A state that does not read or holds a value out of range is refused whole: the avatar
    // keeps the state it had.
    std::vector<uint8_t> before;
    // Taken before reading, because readDynamic overwrites the avatar in place. The copy goes back
    // through the same reader if the new state is refused.
    saveDynamic(a, before);
    // Any failed read is reported as "truncated", including a bone index out of range or a
    // different joint count, not just missing bytes.
    std::string fault = readDynamic(a, p, n) ? dynamicFault(a) : std::string("truncated");
    if (fault.empty())
        return true;
    (void)readDynamic(a, before.data(), before.size());
    // The reason is optional: a null pointer is accepted, and on success the string is left
    // unchanged.
    if (why)
        *why = fault;
    return false;
}

}  // namespace kvlib
