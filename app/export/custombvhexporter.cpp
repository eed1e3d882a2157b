/*
 * Runs the processed BVH export by switching the solver's output format, letting a manager write
 * the files, and switching back. beginExport saves the old settings and opens the writers;
 * complete closes them, records the results and restores the settings. Both normal end and cancel
 * go through complete, guarded by a mutex and a flag.
 */
#include "app/export/custombvhexporter.h"

#include <utility>

#include "app/export/hpbvhmanager.h"
#include "zucore/solver/outputsettings.h"

using zucore::solver::OutputSettings;

CustomBvhExporter::CustomBvhExporter()
    : displacement_(OutputSettings::instance().displacement())
    , rotationOrder_(OutputSettings::instance().rotationOrder())
{}

CustomBvhExporter::~CustomBvhExporter()
{
    stopBeforeDestruction();
}

void CustomBvhExporter::setBvhDataFormat(bool displacement, int rotationOrder)
{
    displacement_ = displacement;
    rotationOrder_ = rotationOrder;
}

void CustomBvhExporter::setTPoseMode(int mode)
{
    // Any mode outside 0 to 3 falls back to 0; 4 gives no T-pose frame.
    tposeMode_ = mode >= 0 && mode <= 3 ? mode : 0;
}

void CustomBvhExporter::beginExport()
{
    std::lock_guard<std::mutex> lk(completing_);
    OutputSettings& s = OutputSettings::instance();
    savedDisplacement_ = s.displacement();
    savedRotationOrder_ = s.rotationOrder();
    savedReference_ = s.withReference();
    // The skeleton the writers take is the one the solver gives after the switch.
    s.setBvhDataWithReference(false);
    s.setBvhDataFormat(displacement_, rotationOrder_);
    manager_.reset(new HPBVHManager);
    manager_->setTposeMode(tposeMode_);
    // Both ends are included: frames 10 to 19 make 10.
    manager_->openWriters(targets_, last_ - first_ + 1);
    manager_->attach();
    completed_.store(false);
}

bool CustomBvhExporter::complete()
{
    std::lock_guard<std::mutex> lk(completing_);
    // The flag starts out true, so a cancel before any beginExport restores nothing.
    if (completed_.exchange(true))
        return false;
    if (manager_) {
        for (Result& r : manager_->finish())
            recordResult(std::move(r));
        manager_.reset();
    }
    OutputSettings& s = OutputSettings::instance();
    s.setBvhDataFormat(savedDisplacement_, savedRotationOrder_);
    s.setBvhDataWithReference(savedReference_);
    return true;
}

void CustomBvhExporter::onCancel()
{
    complete();
}

void CustomBvhExporter::onProgress(double fraction)
{
    if (fraction < 1.0) {
        // 0.55 is shown as 0.5, and the bar stays below about 0.91 until completion.
        BaseExporter::onProgress(fraction / static_cast<double>(1.1f));
        return;
    }
    if (complete())
        BaseExporter::onProgress(1.0);
}
