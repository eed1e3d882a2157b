#pragma once
// The "Processed BVH(*.bvh)" export: the program writes each actor's BVH file from the
// solver's BVH output frames while the range is replayed, with the skeleton writer's header,
// the chosen T-pose frames, and the solver's output switched to the chosen format (without
// the reference block) for the length of the run.
#include <atomic>
#include <memory>
#include <mutex>

#include "zucore/solver/baseexporter.h"

class HPBVHManager;

class CustomBvhExporter : public zucore::solver::BaseExporter
{
public:
    CustomBvhExporter();
    ~CustomBvhExporter() override;

    // Kept for the next run; applied when it begins.
    void setBvhDataFormat(bool displacement, int rotationOrder);
    // 0 none ("None"), 1 "Head Frame", 2 "Tail Frame", 3 "Head And Tail".
    void setTPoseMode(int mode);
    bool displacement() const { return displacement_; }
    int rotationOrder() const { return rotationOrder_; }
    int tposeMode() const { return tposeMode_; }

    void beginExport() override;
    // Nothing left: the files are complete when 1.0 was passed on.
    void endExport() override {}
    void onCancel() override;
    // Below 1: the fraction / 1.1 (the bar stops short until the files are complete). The
    // first fraction of 1 or more completes the run, then passes 1.0 on; later ones nothing.
    void onProgress(double fraction) override;

private:
    // Closes the writers and gives the solver its format back; false when done already.
    bool complete();

    bool displacement_;
    int rotationOrder_;
    int tposeMode_ = 0;
    bool savedDisplacement_ = true;
    int savedRotationOrder_ = 1;
    bool savedReference_ = false;
    std::unique_ptr<HPBVHManager> manager_;
    std::mutex completing_;
    std::atomic<bool> completed_{true};
};
