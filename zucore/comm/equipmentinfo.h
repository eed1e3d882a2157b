#pragma once
// What a serial probe found on a port: the device family and where the port is.
#include <string>

namespace zucore::comm {

struct EquipmentInfo {
    // 0 legacy, 1 Kova.
    int family = -1;
    // The port's name as listed ("ttyUSB0").
    std::string portName;
    // The path the port is opened by ("/dev/ttyUSB0", a pseudo-terminal's slave path).
    std::string devicePath;
};

} // namespace zucore::comm
