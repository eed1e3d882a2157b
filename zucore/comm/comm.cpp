// Qt side of device communication (device links and managers) builds on the wire codec
// of zucore_wire; this unit holds nothing of its own yet.
#include "zucore/comm/msgcodec.h"
