#pragma once
#include <cstdint>

namespace platform {

// Process id of the peer of a connected local (Unix) socket, or -1 when unknown.
int64_t peerProcessId(int socketDescriptor);
// Numeric id of the user running this process.
unsigned currentUserId();

}  // namespace platform
