/*
 * Keeps the running mode, delegates, sensor maps and player factory shared by all avatars, and
 * answers questions about sensor combinations. The render provider is stored inside the factory,
 * so initialize() has to come before setRenderProvider(). After release(), another initialize()
 * starts the library again and builds a fresh factory and fresh maps. Notifications go out over a
 * copy of the delegate list. The combination functions are static and use only the tables below;
 * autoMapSensors() searches joint choices with CsChoice, which ranks them through
 * combinationModeOf().
 */
#include "zucore/solver/coresolver.h"

#include <algorithm>

#include "zucore/solver/internal/motreelfactor.h"

namespace zucore::solver {

namespace {

const std::vector<int> kCsFingerJoints = {26, 27, 30, 31, 35, 36, 40, 41, 45, 46,
                                          57, 58, 61, 62, 66, 67, 71, 72, 76, 77};
const std::vector<int> kCsRequired[6] = {
    {13}, {8, 9, 12, 13, 18}, {1, 2, 4, 5, 0, 18}, {0, 5, 4, 2, 1}, {9}, {}};
// Indexed by combination mode; the higher rank wins when two choices complete different modes.
// FullBody (5) comes before UpperBody (4), RightArm (3), LeftArm (2), LowerBody (1) and
// NoCombination (0).
const int kCsModeRank[6] = {2, 4, 5, 1, 3, 0};
const std::vector<int> kCsAutoJoints = {1, 2, 3, 4, 5, 6, 8, 12};
const std::vector<int> kCsAutoSensors = {0xA3, 0xA4};
// Combinations overlap, so the widest is tested first: a complete full body also passes the tests
// for UpperBody, LowerBody and at least one arm.
const int kCsModeOrder[5] = {2, 1, 4, 0, 3};

const std::pair<int, uint8_t> kCsKovaPairs[39] = {
    {0, 0x01},   {1, 0x02},   {2, 0x03},   {3, 0x04},   {4, 0x24},   {5, 0x25},   {6, 0x26},
    {18, 0x48},  {15, 0x5A},  {7, 0x5B},   {8, 0x5C},   {9, 0x5D},   {10, 0x5E},  {26, 0x61},
    {27, 0x62},  {30, 0x66},  {31, 0x67},  {35, 0x6B},  {36, 0x6C},  {40, 0x70},  {41, 0x71},
    {45, 0x75},  {46, 0x76},  {11, 0x7E},  {12, 0x7F},  {13, 0x80},  {14, 0x81},  {57, 0x84},
    {58, 0x85},  {61, 0x89},  {62, 0x8A},  {66, 0x8E},  {67, 0x8F},  {71, 0x93},  {72, 0x94},
    {76, 0x98},  {77, 0x99},  {160, 0xA1}, {161, 0xA2}};

// Weight of a joint in a mode; modes 2 and 5 have no weights.
bool csHasWeights(int mode) { return mode == 0 || mode == 1 || mode == 3 || mode == 4; }
// Separates choices that end in the same mode. In LeftArm joint 12 scores 10 and joint 8 scores 9,
// in RightArm the reverse, and in UpperBody both score 10.
int csWeight(int mode, int joint) {
    const bool trunkLeg = joint >= 1 && joint <= 6;
    switch (mode) {
    case 0: return trunkLeg ? 0 : joint == 8 ? 9 : joint == 12 ? 10 : 0;
    case 4: return trunkLeg ? 0 : joint == 8 ? 10 : joint == 12 ? 9 : 0;
    case 1: return trunkLeg ? 0 : (joint == 8 || joint == 12) ? 10 : 0;
    case 3: return trunkLeg ? 10 : 0;
    default: return 0;
    }
}

bool csHas(const std::vector<int>& v, int j) { return std::find(v.begin(), v.end(), j) != v.end(); }

// Depth-first search for the best way to give k free joints to k sensors. `used` and `free` are
// references, so the caller's vectors must outlive the search, and `taken` needs one flag per free
// joint.
struct CsChoice {
    const std::vector<int>& used;
    const std::vector<int>& free;
    size_t k;
    std::vector<int> current;
    std::vector<bool> taken;
    std::vector<int> best;
    int bestMode = -1;
    int bestWeight = 0;

    void consider() {
        std::vector<int> all = used;
        all.insert(all.end(), current.begin(), current.end());
        const int mode = CoreSolver::combinationModeOf(all);
        int weight = 0;
        if (csHasWeights(mode))
            for (int j : current) weight += csWeight(mode, j);
        // The first candidate is taken whatever its mode, so `best` is filled even if no choice
        // completes a combination.
        if (bestMode < 0) {
            best = current, bestMode = mode, bestWeight = weight;
        } else if (kCsModeRank[mode] > kCsModeRank[bestMode]) {
            best = current, bestMode = mode, bestWeight = weight;
        } else if (mode == bestMode && csHasWeights(mode) && weight > bestWeight) {
            // The comparison is strict: permutations of the same joints weigh the same, so the one
            // found first, in the order of the free list, stays.
            best = current, bestWeight = weight;
        }
    }
    // Order matters because position i in `current` belongs to spare sensor i. With 8 free joints
    // and k = 2 this tries 8 x 7 = 56 choices.
    void walk() {
        if (current.size() == k) {
            consider();
            return;
        }
        for (size_t i = 0; i < free.size(); ++i) {
            if (taken[i]) continue;
            taken[i] = true;
            current.push_back(free[i]);
            walk();
            current.pop_back();
            taken[i] = false;
        }
    }
};

}  // namespace

CoreSolver& CoreSolver::instance() {
    static CoreSolver solver;
    return solver;
}

CoreSolver::CoreSolver() = default;
CoreSolver::~CoreSolver() = default;

void CoreSolver::initialize() {
    if (initialized_) return;
    if (released_) initLibrary();  // started again after a release
    initialized_ = true;
    released_ = false;
    // A restart replaces the factory, so its render provider, pause flag, texts and held actors
    // start over.
    factory_ = std::make_unique<internal::MotreelFactor>();
    createMotreel(factory_.get());
    runningMode_ = ModeNone;
    switchingTo_ = -1;
    // Overwrites maps given through the two setters, so custom maps have to be set after this
    // call.
    kovaMap_ = builtInKovaMap();
    legacyMap_ = builtInLegacyMap();
}

void CoreSolver::release() {
    CoreSolverBase::release();
    initialized_ = false;
    released_ = true;
}

void CoreSolver::addDelegate(IDelegate* d) {
    std::lock_guard<std::mutex> lk(delegatesMutex_);
    delegates_.push_back(d);
}

void CoreSolver::removeDelegate(IDelegate* d) {
    std::lock_guard<std::mutex> lk(delegatesMutex_);
    // Removes one entry per call; a delegate added twice must be removed twice.
    const auto it = std::find(delegates_.begin(), delegates_.end(), d);
    if (it != delegates_.end()) delegates_.erase(it);
}

// The copy lets callers notify without holding the mutex, so a delegate may add or remove
// delegates from inside its callback.
std::vector<CoreSolver::IDelegate*> CoreSolver::delegatesSnapshot() {
    std::lock_guard<std::mutex> lk(delegatesMutex_);
    return delegates_;
}

// switchingTo_ stays set until both rounds of notifications are done, so a mode change requested
// from inside a delegate is ignored, not nested. runningMode() still gives the old mode during
// runningModeChanging() and the new one during runningModeChanged().
void CoreSolver::setRunningMode(int mode, bool notify) {
    if (mode == runningMode_ || switchingTo_ != -1) return;
    switchingTo_ = mode;
    const int previous = runningMode_;
    if (notify)
        for (IDelegate* d : delegatesSnapshot()) d->runningModeChanging(mode, previous);
    // The library counts live as 0 and raw as 1. ModeNone makes no library call and changes only
    // the value kept here.
    if (mode == ModeLive) setLibraryRunningMode(0);
    else if (mode == ModeRaw) setLibraryRunningMode(1);
    runningMode_ = mode;
    if (notify)
        for (IDelegate* d : delegatesSnapshot()) d->runningModeChanged(mode, previous);
    switchingTo_ = -1;
}

void CoreSolver::onRawFileLoadingProgress(int current, int total) {
    for (IDelegate* d : delegatesSnapshot()) d->rawFileLoadingProgress(current, total);
}

JoinSensorMap* CoreSolver::joinSensorMap(int family) {
    if (family == 0) return &legacyMap_;
    if (family == 1) return &kovaMap_;
    return nullptr;
}

void CoreSolver::setKovaJoinSensorMap(JoinSensorMap map) { kovaMap_ = map; }
void CoreSolver::setLegacyJoinSensorMap(JoinSensorMap map) { legacyMap_ = map; }

void CoreSolver::setRenderProvider(AbstractRenderProviderEx* provider) {
    // Before the first initialize() there is no factory, and the provider is dropped, not
    // remembered for later.
    if (factory_) factory_->setRenderProvider(provider);
}

AbstractRenderProviderEx* CoreSolver::renderProvider() const {
    return factory_ ? factory_->renderProvider() : nullptr;
}

// This table is separate from the completeness test: UpperBody lists 8, 9, 12, 13 and 18 here,
// while isCombinationComplete() asks for 0, 18 and one of 9 and 13.
std::vector<int> CoreSolver::requiredJoints(int mode) {
    return mode >= 0 && mode <= 5 ? kCsRequired[mode] : std::vector<int>();
}

// Joint 0 counts for both trunk and lower body. For example, {0, 9, 18} completes RightArm and
// UpperBody, and combinationModeOf() reports UpperBody because it tests that first.
bool CoreSolver::isCombinationComplete(const std::vector<int>& joints, int mode) {
    const bool r = csHas(joints, 9);
    const bool l = csHas(joints, 13);
    const bool b = csHas(joints, 0) && csHas(joints, 5) && csHas(joints, 4) && csHas(joints, 2) && csHas(joints, 1);
    const bool t = csHas(joints, 18) && csHas(joints, 0);
    switch (mode) {
    case LeftArm: return l;
    case RightArm: return r;
    case UpperBody: return t && (r || l);
    case FullBody: return b && t && (r || l);
    case LowerBody: return b;
    default: return false;
    }
}

int CoreSolver::combinationModeOf(const std::vector<int>& joints) {
    for (int mode : kCsModeOrder)
        if (isCombinationComplete(joints, mode)) return mode;
    return NoCombination;
}

std::vector<int> CoreSolver::fingerJoints() { return kCsFingerJoints; }

bool CoreSolver::hasFingerJoints(const std::vector<int>& joints) {
    for (int j : joints)
        if (csHas(kCsFingerJoints, j)) return true;
    return false;
}

std::vector<int> CoreSolver::autoMapJoints() { return kCsAutoJoints; }
std::vector<int> CoreSolver::autoMapSensorIds() { return kCsAutoSensors; }

// Joints of connected sensors already in `map` are taken out of the free list before anything is
// chosen. With joints 0, 9 and 18 in use and 0xA3 and 0xA4 spare in that order, the pairs all give
// UpperBody; 8 and 12 weigh most (20), so 0xA3 gets 8 and 0xA4 gets 12.
bool CoreSolver::autoMapSensors(const std::vector<uint8_t>& connected, JoinSensorMap::SensorMap& map) {
    std::vector<int> freeJoints = kCsAutoJoints;
    std::vector<int> used;
    std::vector<uint8_t> spare;
    for (uint8_t id : connected) {
        const auto it = map.find(id);
        if (it == map.end()) {
            if (csHas(kCsAutoSensors, id)) spare.push_back(id);
            continue;
        }
        used.push_back(it->second);
        freeJoints.erase(std::remove(freeJoints.begin(), freeJoints.end(), it->second), freeJoints.end());
    }
    const size_t k = spare.size();
    if (k == 0) return false;
    // False for one spare sensor with one free joint left, although that pair is still written to
    // `map` below.
    const bool result = !(k == 1 && freeJoints.size() == 1);
    std::vector<int> chosen;
    if (k >= freeJoints.size()) {
        chosen = freeJoints;  // as many as there are; later spare sensors stay unmapped
    } else {
        CsChoice c{used, freeJoints, k, {}, std::vector<bool>(freeJoints.size(), false), {}, -1, 0};
        c.walk();
        chosen = c.best;
    }
    for (size_t i = 0; i < spare.size() && i < chosen.size(); ++i) map[spare[i]] = chosen[i];
    return result;
}

// Fills only the joint side; the sensor side stays empty until updateSensorMap() is called.
JoinSensorMap CoreSolver::builtInKovaMap() {
    JoinSensorMap::JointMap joints;
    for (const auto& [joint, id] : kCsKovaPairs) joints[joint] = id;
    return JoinSensorMap(joints);
}

JoinSensorMap CoreSolver::builtInLegacyMap() {
    JoinSensorMap::JointMap joints;
    // Joint j gets id j + 1, so joint 15 has id 16 and joint 18 takes the next one, 17.
    for (int j = 0; j <= 15; ++j) joints[j] = static_cast<uint8_t>(j + 1);
    joints[18] = 17;
    return JoinSensorMap(joints);
}

}  // namespace zucore::solver
