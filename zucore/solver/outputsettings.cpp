/*
 * Hands each output format choice to the base class first, then tells the registered delegates, so
 * a delegate hears of a change after the base setter has returned. The reference switch is the
 * exception and goes to the base class alone.
 */
#include "zucore/solver/outputsettings.h"

#include <algorithm>

namespace zucore::solver {

OutputSettings& OutputSettings::instance() {
    static OutputSettings settings;
    return settings;
}

template <class F>
void OutputSettings::notify(F&& f) {
    // Looping over a copy lets a delegate add or remove delegates from its callback without
    // invalidating the iteration. One removed in mid-round is still called from the copy, so it
    // must stay alive until the round ends.
    const std::vector<IDelegate*> snapshot = delegates_;
    for (IDelegate* d : snapshot) f(d);
}

void OutputSettings::setBvhDataFormat(bool displacement, int rotationOrder) {
    OutputSettingsBase::setBvhDataFormat(displacement, rotationOrder);
    notify([&](IDelegate* d) { d->bvhDataFormatChanged(displacement, rotationOrder); });
}

void OutputSettings::setBvhDataWithReference(bool on) { OutputSettingsBase::setBvhDataWithReference(on); }

void OutputSettings::setQuaternionType(int type) {
    OutputSettingsBase::setQuaternionType(type);
    notify([&](IDelegate* d) { d->quaternionTypeChanged(type); });
}

void OutputSettings::setAccelerationType(int type) {
    OutputSettingsBase::setAccelerationType(type);
    notify([&](IDelegate* d) { d->accelerationTypeChanged(type); });
}

void OutputSettings::setGyroType(int type) {
    OutputSettingsBase::setGyroType(type);
    notify([&](IDelegate* d) { d->gyroTypeChanged(type); });
}

bool OutputSettings::addDelegate(IDelegate* d) {
    if (!d || std::find(delegates_.begin(), delegates_.end(), d) != delegates_.end()) return false;
    delegates_.push_back(d);
    return true;
}

void OutputSettings::removeDelegate(IDelegate* d) {
    const auto it = std::find(delegates_.begin(), delegates_.end(), d);
    if (it != delegates_.end()) delegates_.erase(it);
}

const char* OutputSettings::rotationOrderName(int order) {
    static const char* const names[6] = {"XZY", "YXZ", "XYZ", "YZX", "ZXY", "ZYX"};
    // Orders outside 0 to 5, such as -1 or 6, give an empty string, not null.
    return order >= 0 && order < 6 ? names[order] : "";
}

}  // namespace zucore::solver
