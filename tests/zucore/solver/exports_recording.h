#pragma once
// A two-actor raw recording made through the solver library's own raw export, for the
// export and contact tests: full-body performers whose right upper arm turns by one degree
// per instant (two frames per instant and actor).
#include <QFile>
#include <QString>
#include <string>
#include <vector>

#include "tests/external/kvlib/kv_test_util.h"

namespace exportstest {

inline void pushPose(int avatar, uint8_t seq, double deg) {
    std::vector<uint8_t> buf;
    for (const kvt::Bind& b : kvt::fullBody()) {
        const kvt::Qd g = (b.bone == 8) ? kvt::aa(0, 0, 1, deg) : kvt::Qd{};
        kvt::WireSample s[2];
        s[0].q = s[1].q = kvt::sensorFor(b.bone, g);
        s[0].acc[2] = s[1].acc[2] = 1.0;
        uint8_t f[37];
        kvt::packFrame(f, seq, b.sensor, s);
        buf.insert(buf.end(), f, f + 37);
    }
    KVPushDataForAvatar(avatar, buf.data(), static_cast<int>(buf.size()));
}

// Records `instants` instants of two actors into `path`; false when the library could not.
inline bool makeTwoActorRecording(const QString& path, int instants) {
    while (KVGetAvatarCount() > 0) KVRemoveAvatar(KVGetAvatarCount() - 1);
    for (int i = 0; i < 2; ++i) {
        if (KVCreateAvatar() != i) return false;
        KVSetAvatarName(i, i == 0 ? "Char00" : "Char01");
        for (const kvt::Bind& b : kvt::fullBody()) KVBindSensor(i, b.bone, b.sensor);
    }
    const std::string recorded = KVExportRawData();
    if (!recorded.empty()) {
        for (int k = 0; k < instants; ++k)
            for (int i = 0; i < 2; ++i) pushPose(i, static_cast<uint8_t>(k), (k % 90) * 1.0);
        KVStopExportRawData();
    }
    while (KVGetAvatarCount() > 0) KVRemoveAvatar(KVGetAvatarCount() - 1);
    if (recorded.empty()) return false;
    QFile::remove(path);
    return QFile::rename(QString::fromLocal8Bit(recorded.c_str()), path);
}

}  // namespace exportstest
