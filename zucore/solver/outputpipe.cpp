/*
 * Hands the library's four kinds of output to the subscribers listed for them. Per kind, switch_
 * keeps a list change and the matching library on/off call together, while deliver_ guards the
 * list during delivery; switch_ is taken first. The first listed subscriber switches a kind on and
 * the last one to leave switches it off. The private part lives from initialize() to release(),
 * and handles may outlive it because its destructor clears their pipe pointer.
 */
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "zucore/solver/outputpipeprivate.h"

namespace zucore::solver {

// ---- OutputPipePrivate ----------------------------------------------------------------

OutputPipePrivate::OutputPipePrivate() = default;

OutputPipePrivate::~OutputPipePrivate() {
    // No library callback may reach the lists once they are being freed.
    unregisterCallbacks();
    std::lock_guard<std::mutex> lk(ownedMutex_);
    // A handle that outlives the pipe sees null here, and later calls on it touch only the handle
    // itself.
    for (OutputPipe::Subscriber* s : owned_) s->pipe = nullptr;
    owned_.clear();
}

void OutputPipePrivate::enableKind(int kind, bool on) {
    switch (kind) {
    case OutputPipe::BvhOutput: enableBvhBroadcast(on); break;
    case OutputPipe::CalculationOutput: enableCalculationBroadcast(on); break;
    case OutputPipe::ActionOutput: enableActionRecognition(on); break;
    case OutputPipe::CenterOfMassOutput: enableCenterOfMassBroadcast(on); break;
    default: break;
    }
}

// The delivery lock is dropped around enableKind(), so a library callback waiting for that lock
// cannot block the switch. switch_ stays held throughout, so no other attach or detach of this
// kind comes between the test and the insertion.
void OutputPipePrivate::attach(int kind, OutputPipe::Subscriber* s) {
    if (kind < 0 || kind >= kKinds || !s) return;
    std::lock_guard<std::mutex> sw(switch_[kind]);
    bool wasEmpty;
    {
        std::lock_guard<std::mutex> lk(deliver_[kind]);
        auto& list = lists_[kind];
        // A second entry would deliver the same frame twice.
        if (std::find(list.begin(), list.end(), s) != list.end()) return;
        wasEmpty = list.empty();
    }
    // Switched on before the subscriber is listed, so its first frame is a complete one.
    if (wasEmpty) enableKind(kind, true);
    std::lock_guard<std::mutex> lk(deliver_[kind]);
    lists_[kind].push_back(s);
}

// Removal waits for a running delivery to finish, so once this returns the subscriber gets no more
// output of this kind. For the same reason it must not be called from a callback of that kind,
// which already holds the delivery lock.
void OutputPipePrivate::detach(int kind, OutputPipe::Subscriber* s) {
    if (kind < 0 || kind >= kKinds || !s) return;
    std::lock_guard<std::mutex> sw(switch_[kind]);
    bool nowEmpty;
    {
        std::lock_guard<std::mutex> lk(deliver_[kind]);
        auto& list = lists_[kind];
        const auto end = std::remove(list.begin(), list.end(), s);
        if (end == list.end()) return;  // not attached: nothing changes
        list.erase(end, list.end());
        nowEmpty = list.empty();
    }
    if (nowEmpty) enableKind(kind, false);
}

// owned_ serves only to clear back pointers; the memory of a subscriber is freed in
// destroySubscriber().
void OutputPipePrivate::adopt(OutputPipe::Subscriber* s) {
    std::lock_guard<std::mutex> lk(ownedMutex_);
    owned_.insert(s);
}

void OutputPipePrivate::forget(OutputPipe::Subscriber* s) {
    std::lock_guard<std::mutex> lk(ownedMutex_);
    owned_.erase(s);
}

size_t OutputPipePrivate::subscriberCount(int kind) {
    if (kind < 0 || kind >= kKinds) return 0;
    std::lock_guard<std::mutex> lk(deliver_[kind]);
    return lists_[kind].size();
}

// Callbacks run under the delivery lock: a slow one holds up the others of this kind, and none may
// attach or detach for this kind from inside.
void OutputPipePrivate::onBvhFrame(const _tagBVH_PIPE_DATA_FRAME* frame, int length) {
    std::lock_guard<std::mutex> lk(deliver_[OutputPipe::BvhOutput]);
    for (OutputPipe::Subscriber* s : lists_[OutputPipe::BvhOutput])
        if (s->bvh) s->bvh(frame, length);
}

void OutputPipePrivate::onCalculationFrame(const _tagQVX_PIPE_DATA_FRAME* frame, int length) {
    std::lock_guard<std::mutex> lk(deliver_[OutputPipe::CalculationOutput]);
    for (OutputPipe::Subscriber* s : lists_[OutputPipe::CalculationOutput])
        if (s->calculation) s->calculation(frame, length);
}

void OutputPipePrivate::onActionRecognitionText(int avatarIndex, const char* text, int length) {
    std::lock_guard<std::mutex> lk(deliver_[OutputPipe::ActionOutput]);
    for (OutputPipe::Subscriber* s : lists_[OutputPipe::ActionOutput])
        if (s->action) s->action(avatarIndex, text, length);
}

// Fills xyz as far as the text matches and leaves the rest 0: "AID3-vect_Mass:0.5 1.5 2 ||" gives
// 0.5, 1.5, 2, while "AID3-vect_Mass:0.5 x" gives 0.5, 0, 0. The parsed id is dropped, since the
// avatar index arrives as a separate argument.
void OutputPipePrivate::parseCenterOfMass(const char* text, int length, float xyz[3]) {
    xyz[0] = xyz[1] = xyz[2] = 0.0f;
    if (!text || length <= 0) return;
    // The library's text is short; parse a terminated copy so a missing NUL cannot be overrun.
    char buf[160];
    // At most 159 bytes are copied, which leaves room for the NUL.
    const size_t n = std::min(static_cast<size_t>(length), sizeof buf - 1);
    std::memcpy(buf, text, n);
    buf[n] = 0;
    int id = 0;
    std::sscanf(buf, "AID%d-vect_Mass:%f %f %f ||", &id, &xyz[0], &xyz[1], &xyz[2]);
}

void OutputPipePrivate::onCenterOfMass(int avatarIndex, const char* text, int length) {
    std::lock_guard<std::mutex> lk(deliver_[OutputPipe::CenterOfMassOutput]);
    auto& list = lists_[OutputPipe::CenterOfMassOutput];
    // Skips the parsing when nobody listens; otherwise the text is parsed once for all
    // subscribers.
    if (list.empty()) return;
    float xyz[3];
    // The library passes the text with its NUL; the length it gives is not trusted.
    parseCenterOfMass(text, length > 0 ? length : static_cast<int>(std::strlen(text)), xyz);
    comParses_.fetch_add(1, std::memory_order_relaxed);
    for (OutputPipe::Subscriber* s : list)
        if (s->centerOfMass) s->centerOfMass(avatarIndex, xyz);
}

// ---- OutputPipe -----------------------------------------------------------------------

OutputPipe& OutputPipe::instance() {
    static OutputPipe holder;
    return holder;
}

OutputPipe::~OutputPipe() = default;

void OutputPipe::initialize() {
    // A repeated call keeps the existing pipe and its subscribers.
    if (!pipe_) pipe_ = std::make_unique<OutputPipePrivate>();
}

// Handles created before this stay cut off even after a new initialize() and have to be created
// again.
void OutputPipe::release() { pipe_.reset(); }

// Returns null before initialize(). The caller must hand the result to destroySubscriber().
OutputPipe::Handle OutputPipe::createSubscriber(int kind) {
    if (!pipe_) return nullptr;
    auto* s = new Subscriber;
    s->kind = kind;
    s->pipe = pipe_.get();
    pipe_->adopt(s);
    return s;
}

void OutputPipe::destroySubscriber(Handle h) {
    if (!h) return;
    if (h->pipe) {
        // Takes the subscriber out of the delivery lists before the delete below, so no frame can
        // reach freed memory.
        if (h->enabled.load()) setSubscriberEnabled(h, false);
        h->pipe->forget(h);
    }
    delete h;
}

namespace {

// Shared body of the four callback setters.
template <class Cb>
void opSetCallback(OutputPipe::Handle h, int outputKind, Cb&& cb, Cb OutputPipe::Subscriber::*live,
                   Cb OutputPipe::Subscriber::*exportRun) {
    if (!h) return;
    // Export-run callbacks are only stored; they do not enter a delivery list or switch the
    // library.
    if (h->kind == OutputPipe::ExportRunSubscriber) {
        h->*exportRun = std::move(cb);
        return;
    }
    if (h->kind != OutputPipe::LiveSubscriber) return;
    OutputPipePrivate* p = h->pipe;
    // Tested before the move, after which cb no longer tells whether a callback was given.
    const bool set = static_cast<bool>(cb);
    if (!p) {
        h->*live = std::move(cb);
        return;
    }
    // Declared outside the lambda, so the previous callback and what it captured are destroyed
    // only when this function ends, not during the exchange.
    Cb old;
    p->underDeliveryLock(outputKind, [&] {
        old = std::move(h->*live);
        h->*live = std::move(cb);
    });
    if (h->enabled.load()) {
        // attach() ignores a subscriber already listed, so replacing one callback with another
        // does not switch the library; an empty callback ends the subscription to this kind.
        if (set) p->attach(outputKind, h);
        else p->detach(outputKind, h);
    }
}

}  // namespace

void OutputPipe::setBvhCallback(Handle h, BvhCallback cb) {
    opSetCallback(h, BvhOutput, std::move(cb), &Subscriber::bvh, &Subscriber::exportBvh);
}

void OutputPipe::setCalculationCallback(Handle h, CalculationCallback cb) {
    opSetCallback(h, CalculationOutput, std::move(cb), &Subscriber::calculation, &Subscriber::exportCalculation);
}

void OutputPipe::setActionRecognitionCallback(Handle h, ActionRecognitionCallback cb) {
    opSetCallback(h, ActionOutput, std::move(cb), &Subscriber::action, &Subscriber::exportAction);
}

void OutputPipe::setCenterOfMassCallback(Handle h, CenterOfMassCallback cb) {
    opSetCallback(h, CenterOfMassOutput, std::move(cb), &Subscriber::centerOfMass, &Subscriber::exportCenterOfMass);
}

void OutputPipe::setSubscriberEnabled(Handle h, bool on) {
    if (!h) return;
    OutputPipePrivate* p = h->pipe;
    if (p && h->kind == LiveSubscriber) {
        // The flags are collected first, so that attach() and detach() run outside
        // underDeliveryLock().
        bool has[OutputPipePrivate::kKinds];
        p->underDeliveryLock(BvhOutput, [&] { has[BvhOutput] = static_cast<bool>(h->bvh); });
        p->underDeliveryLock(CalculationOutput, [&] { has[CalculationOutput] = static_cast<bool>(h->calculation); });
        p->underDeliveryLock(ActionOutput, [&] { has[ActionOutput] = static_cast<bool>(h->action); });
        p->underDeliveryLock(CenterOfMassOutput, [&] { has[CenterOfMassOutput] = static_cast<bool>(h->centerOfMass); });
        for (int k = 0; k < OutputPipePrivate::kKinds; ++k) {
            // Enabling lists the subscriber only for kinds it has a callback for, so unused output
            // is not switched on. Disabling goes through all kinds, and detach() ignores those not
            // attached.
            if (on && has[k]) p->attach(k, h);
            else if (!on) p->detach(k, h);
        }
    }
    // For export-run subscribers and handles whose pipe is gone, this flag is the only change.
    h->enabled.store(on);
}

bool OutputPipe::isSubscriberEnabled(Handle h) const { return h && h->enabled.load(); }

}  // namespace zucore::solver
