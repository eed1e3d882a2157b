#pragma once
// How closely a replayed recording follows the performer that the card generator recorded:
// the worst angle between each joint that carries a sensor and the script, at the offset of
// the replay against the script that fits best. (The capture's sequence numbers start again
// below the T pose's, and the solver takes a stream that stays behind up again after a
// quarter of a second: the first frames of a replay match a later sample of the script.)
#include <algorithm>
#include <vector>

#include "common/bonenames/bonenames.h"
#include "tests/support/bvhpose/bvhpose.h"
#include "tools/performer/performer.h"

namespace harvtest {

struct ScriptMatch {
    double worstDeg = 1e9;
    int offset = 0;
};

inline ScriptMatch matchScript(const performer::Performer& perf, const std::vector<bvhpose::JointChannels>& joints,
    const std::vector<std::vector<float>>& frames, int fromOffset = -8, int toOffset = 64)
{
    const int* order = bonenames::bvhJointOrder();
    std::vector<size_t> sensed;
    for (const performer::Sensor& s : perf.sensors())
        sensed.push_back(static_cast<size_t>(std::find(order, order + 59, s.bone) - order));
    ScriptMatch best;
    for (int offset = fromOffset; offset <= toOffset; ++offset) {
        double worst = 0;
        for (size_t f = 0; f < frames.size(); ++f) {
            const int sample = int(f) + offset;
            if (sample < 0 || sample >= 2 * perf.instants())
                continue;
            const performer::Truth t = perf.truth(sample);
            const std::vector<bvhpose::Q> g = bvhpose::globals(joints, frames[f]);
            for (size_t k = 0; k < sensed.size(); ++k) {
                const performer::Quat& q = t.global[perf.sensors()[k].bone];
                worst = std::max(worst, bvhpose::angleDeg(g[sensed[k]], bvhpose::Q{q.w, q.x, q.y, q.z}));
            }
        }
        if (worst < best.worstDeg)
            best = ScriptMatch{worst, offset};
    }
    return best;
}

}  // namespace harvtest
