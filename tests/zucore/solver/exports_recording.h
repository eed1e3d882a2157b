#pragma once
// A two-actor raw recording made through the solver library's own raw export, for the
// export and contact tests: two scripted performers (a T-pose hold, then arm raises), two
// frames per instant and actor.
#include <QFile>
#include <QString>
#include <string>
#include <vector>

#include "tests/external/kvlib/kv_test_util.h"
#include "tools/performer/performer.h"

namespace exportstest {

// The wire frames of every sensor of `perf` at instant n.
inline std::vector<uint8_t> performerFrames(const performer::Performer& perf, int n) {
    std::vector<uint8_t> buf;
    for (size_t s = 0; s < perf.sensors().size(); ++s) {
        performer::Sample smp[2];
        perf.samples(n, static_cast<int>(s), smp);
        kvt::WireSample ws[2];
        for (int k = 0; k < 2; ++k) {
            ws[k].q = kvt::Qd{smp[k].q.w, smp[k].q.x, smp[k].q.y, smp[k].q.z};
            for (int i = 0; i < 3; ++i) {
                ws[k].acc[i] = smp[k].acc[i];
                ws[k].gyro[i] = smp[k].gyro[i];
            }
        }
        uint8_t f[37];
        kvt::packFrame(f, static_cast<uint8_t>(n), perf.sensors()[s].id, ws);
        buf.insert(buf.end(), f, f + 37);
    }
    return buf;
}

// Records `instants` instants (120 Hz, two frames each) of two performers into `path`;
// false when the library could not.
inline bool makeTwoActorRecording(const QString& path, int instants) {
    // Live mode, as a streaming device sets it: a recording played earlier in the process
    // leaves the library in its replay mode, where pushes are not taken.
    KVSetRunningMode(0);
    while (KVGetAvatarCount() > 0) KVRemoveAvatar(KVGetAvatarCount() - 1);
    std::vector<performer::Performer> perfs;
    for (unsigned i = 0; i < 2; ++i) {
        performer::Config cfg;
        cfg.seed = 21 + i;
        perfs.emplace_back(cfg);
        perfs.back().add({performer::Phase::Hold, 0.5, 0, 0});
        perfs.back().add({performer::Phase::ArmRaise, instants * 2 / 120.0, 0, 0});
        if (KVCreateAvatar() != static_cast<int>(i)) return false;
        KVSetAvatarName(static_cast<int>(i), i == 0 ? "Char00" : "Char01");
        for (const auto& s : perfs.back().sensors()) KVBindSensor(static_cast<int>(i), s.bone, s.id);
        KVSetBoneDimensions(static_cast<int>(i), cfg.dims);
    }
    const std::string recorded = KVExportRawData();
    if (!recorded.empty()) {
        for (int n = 0; n < instants; ++n)
            for (int i = 0; i < 2; ++i) {
                const std::vector<uint8_t> buf = performerFrames(perfs[static_cast<size_t>(i)], n);
                KVPushDataForAvatar(i, buf.data(), static_cast<int>(buf.size()));
            }
        KVStopExportRawData();
    }
    while (KVGetAvatarCount() > 0) KVRemoveAvatar(KVGetAvatarCount() - 1);
    if (recorded.empty()) return false;
    QFile::remove(path);
    return QFile::rename(QString::fromLocal8Bit(recorded.c_str()), path);
}

}  // namespace exportstest
