#pragma once
// The visualizer's frame subscriber: turns the current actor's BVH and calculation output
// frames into curve values. Runs on the solver's callback threads; builds no text and
// allocates nothing per frame.
#include "zucore/solver/outputframe.h"
#include "zusdk/zuapplication.h"

#include <QObject>

#include <atomic>
#include <cstdint>

class YTDataVlCanvasWidget;

class YTDataVlDelegate : public QObject, public ZUApplication::IDelegate
{
    Q_OBJECT
public:
    explicit YTDataVlDelegate(YTDataVlCanvasWidget* plot, QObject* parent = nullptr);

    void onBvhFrame(const zucore::solver::_tagBVH_PIPE_DATA_FRAME* frame, int length);
    void onCalculationFrame(const zucore::solver::_tagQVX_PIPE_DATA_FRAME* frame, int length);

    // GUI thread.
    int dataSource() const { return dataSource_; }
    void setDataSource(int source) { dataSource_ = source; }
    // Any thread.
    int rotationOrder() const { return rotationOrder_.load(std::memory_order_relaxed); }
    void setRotationOrder(int order) { rotationOrder_.store(order, std::memory_order_relaxed); }
    // The solver avatar index whose frames are plotted; -1: none.
    int currentAvatar() const { return currentAvatar_.load(std::memory_order_acquire); }
    void setCurrentAvatar(int index) { currentAvatar_.store(index, std::memory_order_release); }

    // Frames turned into values, frames of other actors, frames refused (unknown layout,
    // no values, too short for a header).
    uint64_t decodedFrames() const { return decoded_.load(std::memory_order_relaxed); }
    uint64_t otherActorFrames() const { return otherActor_.load(std::memory_order_relaxed); }
    uint64_t badFrames() const { return bad_.load(std::memory_order_relaxed); }

private:
    YTDataVlCanvasWidget* plot_;
    int dataSource_ = 0;
    std::atomic<int> rotationOrder_{1};
    std::atomic<int> currentAvatar_{-1};
    std::atomic<uint64_t> decoded_{0};
    std::atomic<uint64_t> otherActor_{0};
    std::atomic<uint64_t> bad_{0};
};
