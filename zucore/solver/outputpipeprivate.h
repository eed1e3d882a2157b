#pragma once
// The output pipe proper: one subscriber list and one delivery mutex per output kind.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <set>
#include <vector>

#include "zucore/solver/binding/outputpipebase.h"
#include "zucore/solver/outputpipe.h"

namespace zucore::solver {

struct OutputPipe::Subscriber {
    int kind = 0;
    std::atomic<bool> enabled{true};
    // Live callbacks (kind 0): written under the kind's delivery mutex.
    BvhCallback bvh;
    CalculationCallback calculation;
    ActionRecognitionCallback action;
    CenterOfMassCallback centerOfMass;
    // Export-run callbacks (kind 1): stored, never delivered here.
    BvhCallback exportBvh;
    CalculationCallback exportCalculation;
    ActionRecognitionCallback exportAction;
    CenterOfMassCallback exportCenterOfMass;
    OutputPipePrivate* pipe = nullptr;  // null once the pipe is gone
};

class OutputPipePrivate : public OutputPipeBase {
public:
    static constexpr int kKinds = 4;

    OutputPipePrivate();
    ~OutputPipePrivate() override;  // unregisters first, then frees

    void onBvhFrame(const _tagBVH_PIPE_DATA_FRAME* frame, int length) override;
    void onCalculationFrame(const _tagQVX_PIPE_DATA_FRAME* frame, int length) override;
    void onActionRecognitionText(int avatarIndex, const char* text, int length) override;
    void onCenterOfMass(int avatarIndex, const char* text, int length) override;

    // Appends the subscriber unless it is listed already; switches the library's
    // broadcast of the kind on with the first subscriber.
    void attach(int kind, OutputPipe::Subscriber* s);
    // Removes the subscriber; switches the broadcast off when the list became empty.
    void detach(int kind, OutputPipe::Subscriber* s);
    // Runs `store` under the kind's delivery mutex (callback replacement).
    template <class F>
    void underDeliveryLock(int kind, F&& store) {
        std::lock_guard<std::mutex> lk(deliver_[kind]);
        store();
    }

    void adopt(OutputPipe::Subscriber* s);
    void forget(OutputPipe::Subscriber* s);

    size_t subscriberCount(int kind);
    // Centre-of-mass texts parsed so far (none while nobody subscribes).
    uint64_t centerOfMassParses() const { return comParses_.load(std::memory_order_relaxed); }

    // Parses "AID%d-vect_Mass:%f %f %f ||"; coordinates that do not parse stay 0.
    static void parseCenterOfMass(const char* text, int length, float xyz[3]);

private:
    void enableKind(int kind, bool on);

    std::mutex switch_[kKinds];   // serialises attach/detach and the broadcast switch
    std::mutex deliver_[kKinds];  // guards the list while subscribers run
    std::vector<OutputPipe::Subscriber*> lists_[kKinds];
    std::mutex ownedMutex_;
    std::set<OutputPipe::Subscriber*> owned_;
    std::atomic<uint64_t> comParses_{0};
};

}  // namespace zucore::solver
