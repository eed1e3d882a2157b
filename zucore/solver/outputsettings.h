#pragma once
// The one object through which the program sets the solver library's output format.
#include <vector>

#include "zucore/solver/binding/outputsettingsbase.h"

namespace zucore::solver {

class OutputSettings : public OutputSettingsBase {
public:
    class IDelegate {
    public:
        virtual void bvhDataFormatChanged(bool displacement, int rotationOrder) { (void)displacement, (void)rotationOrder; }
        virtual void quaternionTypeChanged(int type) { (void)type; }
        virtual void accelerationTypeChanged(int type) { (void)type; }
        virtual void gyroTypeChanged(int type) { (void)type; }
    };

    static OutputSettings& instance();

    void setBvhDataFormat(bool displacement, int rotationOrder) override;
    void setBvhDataWithReference(bool on) override;  // notifies nobody
    void setQuaternionType(int type) override;
    void setAccelerationType(int type) override;
    void setGyroType(int type) override;
    ~OutputSettings() override = default;

    // False when the observer is registered already.
    bool addDelegate(IDelegate* d);
    void removeDelegate(IDelegate* d);

    // Rotation order names by value: 0 "XZY", 1 "YXZ", 2 "XYZ", 3 "YZX", 4 "ZXY", 5 "ZYX".
    static const char* rotationOrderName(int order);

    OutputSettings() = default;

private:
    template <class F>
    void notify(F&& f);
    std::vector<IDelegate*> delegates_;  // GUI thread
};

}  // namespace zucore::solver
