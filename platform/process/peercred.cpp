/*
 * Asks the kernel for process and user ids, of a local socket's peer through SO_PEERCRED and of
 * this process directly.
 */
#include "platform/process/peercred.h"

#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

namespace platform {

int64_t peerProcessId(int socketDescriptor)
{
    if (socketDescriptor < 0) return -1;
    struct ucred cred {};
    socklen_t len = sizeof(cred);
    // The kernel noted the pid when the connection was made; that process may have ended since.
    if (::getsockopt(socketDescriptor, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof(cred)) return -1;
    return cred.pid;
}

int64_t peerUserId(int socketDescriptor)
{
    if (socketDescriptor < 0)
        return -1;
    struct ucred cred {
    };
    socklen_t len = sizeof(cred);
    if (::getsockopt(socketDescriptor, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof(cred))
        return -1;
    // uid_t is unsigned, so in int64_t no uid collides with -1.
    return cred.uid;
}

int64_t parentProcessId()
{
    return ::getppid();
}

unsigned currentUserId()
{
    return static_cast<unsigned>(::getuid());
}

}  // namespace platform
