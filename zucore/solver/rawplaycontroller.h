#pragma once
// The player of raw recordings (suffix "raw").
#include <atomic>

#include "zucore/solver/binding/playcontrollerbase.h"

namespace zucore::solver {

class RawPlayController : public RawPlayControllerBase {
public:
    static RawPlayController& instance();

    void setDelegate(IDelegate* receiver) override { receiver_.store(receiver); }
    IDelegate* delegate() override { return receiver_.load(); }
    bool acceptsSuffix(const std::string& suffix) override;  // "raw" in any case
    int position() override;                                 // the frozen one while frozen
    void close() override;  // with the render road paused around the library's close

    void progress(int frame, int total) override;

    // Keeps the library's current position as the reported one until unfreezePosition.
    int freezePosition();
    void unfreezePosition();

private:
    RawPlayController() = default;
    std::atomic<IDelegate*> receiver_{nullptr};
    std::atomic<bool> frozen_{false};
    std::atomic<int> frozenPosition_{0};
};

}  // namespace zucore::solver
