/*
 * Feeds the solver's BVH frames to one skeleton file per actor. openWriters fills the routing
 * table before attach lets frames in; onBvhFrame then routes each frame and pushes its values to
 * that slot's line writer. finish detaches, completes the files and clears the tables.
 */
#include "app/export/hpbvhmanager.h"

#include <string>

#include "app/export/frameblockwriter.h"

#include "zucore/solver/actor.h"

using zucore::solver::BaseExporter;
using zucore::solver::OutputPipe;

HPBVHManager::~HPBVHManager()
{
    finish();
}

void HPBVHManager::openWriters(const BaseExporter::Targets& targets, int frames)
{
    // The frame count given to the writer includes the T-pose frames: 100 motion frames give 102
    // in mode 3, 101 in modes 1 and 2, and 100 otherwise.
    const int tposeFrames = tposeMode_ == 3 ? 2 : (tposeMode_ == 1 || tposeMode_ == 2 ? 1 : 0);
    for (const auto& t : targets) {
        Entry e;
        e.actor = t.first;
        e.writer.reset(new BvhSkeletonWriter(dynamic_cast<zucore::solver::Actor*>(t.first)));
        e.writer->setTposeMode(tposeMode_);
        e.writer->setFrameCount(frames + tposeFrames);
        if (e.writer->open(t.second)) {
            e.slot = router_.addSlot(t.first->avatarIndex(), e.writer->channelCount());
            e.lines.reset(new FrameBlockWriter(e.writer.get(), e.writer->channelCount()));
            // Slot numbers index this list, so both must grow together. The pointer stays valid
            // when the entry is moved, since the unique_ptr hands over the same object.
            bySlot_.push_back(e.lines.get());
        }
        // An entry whose file did not open is kept without a slot, so that finish still reports
        // its reason.
        entries_.push_back(std::move(e));
    }
}

void HPBVHManager::attach()
{
    OutputPipe& pipe = OutputPipe::instance();
    if (!subscriber_) {
        subscriber_ = pipe.createSubscriber(OutputPipe::LiveSubscriber);
        if (!subscriber_)
            return;
        pipe.setBvhCallback(subscriber_,
            [this](const zucore::solver::_tagBVH_PIPE_DATA_FRAME* f, int length) { onBvhFrame(f, length); });
    }
    if (!pipe.isSubscriberEnabled(subscriber_))
        pipe.setSubscriberEnabled(subscriber_, true);
}

void HPBVHManager::onBvhFrame(const void* frame, int length)
{
    // A negative length would turn into a huge size_t in the cast below.
    if (length < 0)
        return;
    const int slot = router_.route(frame, static_cast<size_t>(length));
    if (slot < 0)
        return;
    bySlot_[static_cast<size_t>(slot)]->push(router_.values());
}

std::vector<BaseExporter::Result> HPBVHManager::finish()
{
    if (subscriber_) {
        OutputPipe& pipe = OutputPipe::instance();
        // Detaching comes first, because the callback uses the line writers and tables that are
        // finished and cleared below.
        pipe.setSubscriberPaused(subscriber_, true);
        pipe.destroySubscriber(subscriber_);
        subscriber_ = nullptr;
    }
    std::vector<BaseExporter::Result> out;
    for (Entry& e : entries_) {
        BaseExporter::Result r;
        r.actor = e.actor;
        r.destination = e.writer->target();
        // The line thread still writes through e.writer, so it has to end before the file is
        // closed.
        if (e.lines)
            e.lines->finish();
        r.delivered = e.writer->close();
        r.reason = e.writer->reason();
        if (e.slot >= 0) {
            const BvhFrameRouter::Slot& s = router_.slot(e.slot);
            auto add = [&r](const std::string& text) { r.reason = r.reason.empty() ? text : r.reason + "; " + text; };
            if (s.wrongCount > 0)
                add(std::to_string(s.wrongCount) + " frames were dropped for their value count (" +
                    std::to_string(s.lastWrongCount) + " where the skeleton has " + std::to_string(s.channels) +
                    " channels)");
            if (s.cutShort > 0)
                add(std::to_string(s.cutShort) + " frames were dropped as cut short");
        }
        out.push_back(std::move(r));
    }
    entries_.clear();
    bySlot_.clear();
    router_.clear();
    return out;
}
