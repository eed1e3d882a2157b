// Calibration: collecting a pose and turning it into mounting offsets.
#include "external/kvlib/src/lib.h"

namespace kvlib {

void calibrationStep(Lib& L, int index, Avatar& a, Batch& out) {
    (void)L;
    (void)index;
    (void)a;
    (void)out;
}

}  // namespace kvlib

namespace kvlib {
void calibrateAvatar(int avatar, int step) {
    (void)avatar;
    (void)step;
}
}  // namespace kvlib
