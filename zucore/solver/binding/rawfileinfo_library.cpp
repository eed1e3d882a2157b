// The one place RawFileInfo asks the solver library.
#include "external/kvlib/include/kvlib.h"
#include "zucore/solver/rawfileinfo.h"

namespace zucore::solver {

RawFileInfo::RawFileInfo(const char* path) {
    if (path) adopt(KVGetRawFileInfo(path));
}

}  // namespace zucore::solver
