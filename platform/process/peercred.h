#pragma once
#include <cstdint>

namespace platform {

// Process id of the peer of a connected local (Unix) socket, or -1 when unknown.
int64_t peerProcessId(int socketDescriptor);
// User id of the peer of a connected local (Unix) socket, or -1 when unknown.
int64_t peerUserId(int socketDescriptor);
// Process id of this process's parent.
int64_t parentProcessId();
// Numeric id of the user running this process.
unsigned currentUserId();

}  // namespace platform
