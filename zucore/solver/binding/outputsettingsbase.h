#pragma once
// Binding of the solver library's output format settings. The values are kept in atomics:
// the render provider reads them on the library's threads while the GUI thread sets them.
#include <atomic>
#include <cstdint>

namespace zucore::solver {

struct BvhDataFormat {
    bool displacement = true;
    int rotationOrder = 1;
};

class OutputSettingsBase {
public:
    OutputSettingsBase() = default;  // sends nothing to the library

    // Orders 0-5 go to the library; both values are stored in any case.
    virtual void setBvhDataFormat(bool displacement, int rotationOrder);
    virtual void setBvhDataWithReference(bool on);
    virtual void setQuaternionType(int type);      // 0-4 go to the library
    virtual void setAccelerationType(int type);    // 0-1 go to the library
    virtual void setGyroType(int type);            // 0-1 go to the library
    virtual ~OutputSettingsBase() = default;

    // One output frame per `ratio` solved steps (1-64; others are refused and not kept).
    void setDataOutputFrequencyRatio(int ratio);
    int dataOutputFrequencyRatio() const { return ratio_.load(std::memory_order_relaxed); }
    // Passed straight to the library; not stored.
    void compatibleOldBvhHeaderStruct(bool on);

    // Current values (any thread).
    BvhDataFormat bvhDataFormat() const;
    bool displacement() const { return bvhDataFormat().displacement; }
    int rotationOrder() const { return bvhDataFormat().rotationOrder; }
    bool withReference() const { return reference_.load(std::memory_order_relaxed); }
    int quaternionType() const { return quaternionType_.load(std::memory_order_relaxed); }
    int accelerationType() const { return accelerationType_.load(std::memory_order_relaxed); }
    int gyroType() const { return gyroType_.load(std::memory_order_relaxed); }

    OutputSettingsBase(const OutputSettingsBase&) = delete;
    OutputSettingsBase& operator=(const OutputSettingsBase&) = delete;

private:
    // Displacement and rotation order in one word, so a reader never sees half a change.
    static uint64_t packFormat(bool displacement, int order) {
        return (static_cast<uint64_t>(displacement ? 1 : 0) << 32) | static_cast<uint32_t>(order);
    }
    std::atomic<uint64_t> format_{packFormat(true, 1)};
    std::atomic<bool> reference_{false};
    std::atomic<int> quaternionType_{0};
    std::atomic<int> accelerationType_{0};
    std::atomic<int> gyroType_{0};
    std::atomic<int> ratio_{1};
};

}  // namespace zucore::solver
