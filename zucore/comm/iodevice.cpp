/*
 * Defines the link interface's virtual destructor out of line, in one place.
 */
#include "zucore/comm/iodevice.h"

namespace zucore::comm::internal {

IODevice::~IODevice() = default;

} // namespace zucore::comm::internal
