/*
 * Adds to the library's player a delegate that can be swapped from another thread, a position that
 * can be frozen, and a close that keeps rendering out of the way. The delegate and the frozen
 * position are atomics, so no lock is taken.
 */
#include "zucore/solver/rawplaycontroller.h"

#include "zucore/solver/coresolver.h"
#include "zucore/solver/internal/motreelfactor.h"

namespace zucore::solver {

RawPlayController& RawPlayController::instance() {
    static RawPlayController* player = new RawPlayController;  // lives to process end
    return *player;
}

bool RawPlayController::acceptsSuffix(const std::string& suffix) {
    if (suffix.size() != 3) return false;
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return lower(suffix[0]) == 'r' && lower(suffix[1]) == 'a' && lower(suffix[2]) == 'w';
}

int RawPlayController::position() {
    if (frozen_.load()) return frozenPosition_.load();
    return RawPlayControllerBase::position();
}

void RawPlayController::close() {
    // The factor may be absent; the same pointer is used for pause and resume, so the two stay
    // paired.
    internal::MotreelFactor* factor = CoreSolver::instance().motreelFactor();
    if (factor) factor->pauseRendering();
    RawPlayControllerBase::close();
    if (factor) factor->resumeRendering();
}

void RawPlayController::progress(int frame, int total) {
    // Loaded once, so the pointer tested is the one called.
    if (IDelegate* r = receiver_.load()) r->progress(frame, total, this);
}

int RawPlayController::freezePosition() {
    // Asks the base class, so freezing again takes a fresh position instead of the frozen one.
    const int p = RawPlayControllerBase::position();
    // Stored before the flag, so a reader that sees frozen_ set finds this position.
    frozenPosition_.store(p);
    frozen_.store(true);
    return p;
}

void RawPlayController::unfreezePosition() { frozen_.store(false); }

}  // namespace zucore::solver
