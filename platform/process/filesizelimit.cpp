/*
 * Sets SIGXFSZ to ignored for the whole process; threads share this and exec keeps it.
 */
#include "platform/process/filesizelimit.h"

#include <csignal>

namespace platform {

void ignoreFileSizeSignal()
{
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGXFSZ, &ignore, nullptr);
}

}  // namespace platform
