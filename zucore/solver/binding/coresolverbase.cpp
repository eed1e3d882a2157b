/*
 * Starts and ends the solver library and forwards its library-wide options. Construction runs
 * initLibrary, which also stores the version that libVersion later unpacks without calling the
 * library. createMotreel keeps the player handle until release closes it, after which initLibrary
 * may start the library again.
 */
#include "zucore/solver/binding/coresolverbase.h"

#include <atomic>

#include "external/kvlib/include/kvlib.h"
#include "external/kvlib/include/motreel_factory.h"
#include "zucore/solver/binding/callbacks.h"

namespace zucore::solver {

namespace {

// File-wide because libVersion is static and has no object to ask; it reads 0 until the first
// initLibrary.
std::atomic<uint64_t> g_csbVersion{0};

}  // namespace

void binding::rawFileLoadingProgressCallback(void* user, int current, int total) {
    if (user) static_cast<CoreSolverBase*>(user)->onRawFileLoadingProgress(current, total);
}

CoreSolverBase::CoreSolverBase() { initLibrary(); }

void CoreSolverBase::initLibrary() {
    KVLibInit(this);
    g_csbVersion.store(KVGetLibVersion(), std::memory_order_relaxed);
}

// Makes no library call; ending the library is left to release().
CoreSolverBase::~CoreSolverBase() = default;

SolverLibVersion CoreSolverBase::libVersion() {
    const uint64_t v = g_csbVersion.load(std::memory_order_relaxed);
    SolverLibVersion out;
    // Field i is bits 16*i to 16*i+15, cut out by the narrowing cast: 0x0004000300020001 gives 1,
    // 2, 3, 4.
    for (int i = 0; i < 4; ++i) out.parts[i] = static_cast<uint16_t>(v >> (16 * i));
    return out;
}

void CoreSolverBase::setDataFolders(const char* dataFolder, const char* secondFolder) {
    KVSetDataFolders(dataFolder, secondFolder);
}

void CoreSolverBase::setSensorSuitType(int type) {
    if (type == 0 || type == 1) KVSetSensorSuitType(type);
}

void CoreSolverBase::enableFootLock(bool on) { KVEnableFootLock(on ? 1 : 0); }
// An answer other than 1 counts as off.
bool CoreSolverBase::isFootLockEnabled() { return KVIsEnabledFootLock() == 1; }
void CoreSolverBase::enableLostDataFitting(bool on) { KVEnableLostDataFitting(on ? 1 : 0); }
void CoreSolverBase::enableGameModeForFingers(bool on) { KVEnableGameModeForFingers(on ? 1 : 0); }
void CoreSolverBase::setFeetContactOptimizationLevel(int level) { KVSetFeetContactOptimizationLevel(level); }
void CoreSolverBase::preCalculateRawFile(bool on) { KVPreCalculateRawFile(on ? 1 : 0); }

void CoreSolverBase::setLibraryRunningMode(int mode) {
    if (mode == 0 || mode == 1) KVSetRunningMode(mode);
}

void CoreSolverBase::createMotreel(motreel::IMotreelFactory* factory) {
    motreel_ = KVCreateMotreel(factory);
    KVRegisterRawFileLoadingProgressHandle(&binding::rawFileLoadingProgressCallback, this);
}

// The player is closed while the library is still up, and the handle is cleared so that
// motreelHandle() does not give out a closed player.
void CoreSolverBase::release() {
    KVCloseMotreel(motreel_);
    motreel_ = nullptr;
    KVLibRelease();
}

}  // namespace zucore::solver
