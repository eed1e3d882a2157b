// Writes the standard performer script as text: one line per sample and sensor:
// sample, sensor id, bone, qw qx qy qz, ax ay az (g), gx gy gz (deg/s).
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "common/usage/usage.h"
#include "tools/performer/performer.h"

namespace {

const char* const kUsage = "usage: performer_gen [SEED]\n"
                           "Prints the standard performer script, one line per sample and sensor: sample, sensor id,\n"
                           "bone, qw qx qy qz, ax ay az (g), gx gy gz (deg/s).\n";

}  // namespace

int main(int argc, char** argv) {
    if (usage::printedOnRequest(argc, argv, kUsage))
        return 0;
    performer::Config c;
    if (argc > 1) c.seed = static_cast<unsigned>(std::strtoul(argv[1], nullptr, 10));
    performer::Performer p(c);
    p.standardScript();
    std::vector<performer::Sample> all;
    for (int n = 0; n < p.instants(); ++n) {
        p.allSamples(n, &all);
        for (size_t s = 0; s < p.sensors().size(); ++s) {
            const performer::Sample* out = &all[2 * s];
            for (int k = 0; k < 2; ++k)
                std::printf("%d %d %d %.7f %.7f %.7f %.7f %.5f %.5f %.5f %.3f %.3f %.3f\n", 2 * n + k,
                            p.sensors()[s].id, p.sensors()[s].bone, out[k].q.w, out[k].q.x, out[k].q.y,
                            out[k].q.z, out[k].acc[0], out[k].acc[1], out[k].acc[2], out[k].gyro[0],
                            out[k].gyro[1], out[k].gyro[2]);
        }
    }
    return 0;
}
