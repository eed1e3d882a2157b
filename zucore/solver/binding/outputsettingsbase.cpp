/*
 * Sends output format choices to the library and keeps a copy for readers on other threads. Most
 * setters call the library first and then store. Each atomic stands alone with relaxed order, so a
 * reader may see one setting changed before another.
 */
#include "zucore/solver/binding/outputsettingsbase.h"

#include "external/kvlib/include/kvlib.h"

namespace zucore::solver {

void OutputSettingsBase::setBvhDataFormat(bool displacement, int rotationOrder) {
    if (rotationOrder >= 0 && rotationOrder <= 5) KVSetBvhDataFormat(displacement ? 1 : 0, rotationOrder);
    // Stored even when the order was not sent: order 7 makes no library call, yet bvhDataFormat()
    // then answers 7.
    format_.store(packFormat(displacement, rotationOrder), std::memory_order_relaxed);
}

void OutputSettingsBase::setBvhDataWithReference(bool on) {
    KVSetBvhDataWithReference(on ? 1 : 0);
    reference_.store(on, std::memory_order_relaxed);
}

void OutputSettingsBase::setQuaternionType(int type) {
    if (type >= 0 && type <= 4) KVSetCalculatedQuaternionDataType(type);
    quaternionType_.store(type, std::memory_order_relaxed);
}

void OutputSettingsBase::setAccelerationType(int type) {
    if (type == 0 || type == 1) KVSetCalculatedAccelerationDataType(type);
    accelerationType_.store(type, std::memory_order_relaxed);
}

void OutputSettingsBase::setGyroType(int type) {
    if (type == 0 || type == 1) KVSetCalculatedGyroDataType(type);
    gyroType_.store(type, std::memory_order_relaxed);
}

void OutputSettingsBase::setDataOutputFrequencyRatio(int ratio)
{
    // The library gets each ratio and does its own refusing; the range test below guards only the
    // kept copy, so 0 leaves the previous ratio standing.
    KVSetDataOutputFrequencyRatio(ratio);
    if (ratio >= 1 && ratio <= 64)
        ratio_.store(ratio, std::memory_order_relaxed);
}

void OutputSettingsBase::compatibleOldBvhHeaderStruct(bool on) { KVCompatibleOldBvhHeaderStruct(on ? 1 : 0); }

BvhDataFormat OutputSettingsBase::bvhDataFormat() const {
    // One load gives a matching pair: 0x100000003 reads as displacement on, order 3. The casts
    // bring back a negative order too.
    const uint64_t v = format_.load(std::memory_order_relaxed);
    BvhDataFormat f;
    f.displacement = (v >> 32) != 0;
    f.rotationOrder = static_cast<int>(static_cast<uint32_t>(v));
    return f;
}

}  // namespace zucore::solver
