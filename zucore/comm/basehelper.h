#pragma once
// Command interface shared by both device families.
namespace zucore::comm {

namespace internal {
class BaseHelperImplPrivate;
}

class BaseHelper {
public:
    // 0 legacy, 1 Kova.
    virtual int family() const = 0;
    virtual ~BaseHelper();

    // True without a worker or once the worker's IO thread was asked to stop.
    bool isStopRequested() const;
    // Asks the worker's IO thread to stop; it does not wait.
    void requestStop();

protected:
    // Set by the family implementation when its worker exists.
    internal::BaseHelperImplPrivate* baseWorker_ = nullptr;
};

} // namespace zucore::comm
