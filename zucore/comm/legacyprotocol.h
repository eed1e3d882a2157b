#pragma once
// Exchanges of the legacy device family.
#include <functional>
#include <list>
#include <vector>

#include "zucore/comm/protocol.h"

namespace zucore::comm::internal {

class LegacyProtocol : public Protocol {
public:
    explicit LegacyProtocol(IODevice* link, const Clock* clock = nullptr);

    // Command 0 (power off), 12 (stop) and 2 (start, value 0xB0), each with the default policy.
    int sendFixedCommand0();
    int sendFixedCommand12();
    int sendFixedCommand2();

    // Listens for 1000 ms counting motion frames; the ids seen, in increasing order.
    // 0, or 3 when no sensor sent data.
    int collectActiveSensors(std::list<uint8_t>& ids);
    // Command 8: 0 success without a list; 6 with the hub's id list in ids; 3 after a second
    // answer (its byte 7 in secondStatus) or a time-out.
    // `cancelled`, asked by every wait, gives the query up (see CancelScope).
    int querySensorIds(std::vector<uint8_t>& ids, int& secondStatus, std::function<bool()> cancelled = {});

    // Takes the oldest queued message of id (or an event notice), whatever its sequence number.
    bool takeMessageOfId(uint32_t* id);
    int waitForMessageOfId(uint32_t* id, int timeoutMs);
};

} // namespace zucore::comm::internal
