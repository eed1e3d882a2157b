#pragma once
// Fan-out of the solver library's four broadcast outputs to subscribers.
#include <functional>
#include <memory>

#include "zucore/solver/outputframe.h"

namespace zucore::solver {

class OutputPipePrivate;

class OutputPipe {
public:
    using BvhCallback = std::function<void(const _tagBVH_PIPE_DATA_FRAME* frame, int length)>;
    using CalculationCallback = std::function<void(const _tagQVX_PIPE_DATA_FRAME* frame, int length)>;
    using ActionRecognitionCallback = std::function<void(int avatarIndex, const char* text, int length)>;
    using CenterOfMassCallback = std::function<void(int avatarIndex, float* xyz)>;

    enum SubscriberKind { LiveSubscriber = 0, ExportRunSubscriber = 1 };
    enum OutputKind { BvhOutput = 0, CalculationOutput = 1, ActionOutput = 2, CenterOfMassOutput = 3 };

    struct Subscriber;             // one heap object per subscriber
    using Handle = Subscriber*;

    // The process-wide holder (empty until initialize).
    static OutputPipe& instance();

    // Creates the pipe; its callbacks are registered with the solver library.
    void initialize();
    // Unregisters the callbacks, then frees the pipe. Subscribers still alive stay valid
    // handles but are attached nowhere; destroy them as usual.
    void release();
    bool isInitialized() const { return pipe_ != nullptr; }
    OutputPipePrivate* pipe() const { return pipe_.get(); }

    // A new enabled subscriber of `kind` with no callbacks; null while the pipe does not exist.
    Handle createSubscriber(int kind);
    // Detaches an enabled subscriber, then frees it. Null is ignored.
    void destroySubscriber(Handle h);

    void setBvhCallback(Handle h, BvhCallback cb);
    void setCalculationCallback(Handle h, CalculationCallback cb);
    void setActionRecognitionCallback(Handle h, ActionRecognitionCallback cb);
    void setCenterOfMassCallback(Handle h, CenterOfMassCallback cb);

    // On: attached to the list of every kind whose live callback is set; off: detached.
    void setSubscriberEnabled(Handle h, bool on);
    void setSubscriberPaused(Handle h, bool paused) { setSubscriberEnabled(h, !paused); }
    bool isSubscriberEnabled(Handle h) const;

    OutputPipe() = default;
    ~OutputPipe();
    OutputPipe(const OutputPipe&) = delete;
    OutputPipe& operator=(const OutputPipe&) = delete;

private:
    std::unique_ptr<OutputPipePrivate> pipe_;
};

}  // namespace zucore::solver
