#pragma once
// A full-body recording made through the solver stand-in for benchmarks that read or solve
// one: `frames` frames (two per pushed instant), before any solver service starts.
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <vector>

#include "external/kvlib/include/kvlib.h"
#include "tests/external/kvlib/kv_motion.h"
#include "tests/external/kvlib/kv_test_util.h"

namespace benchutil {

// Writes the recording to `target` (in `workRoot`'s make- folder first); false when the
// stand-in made no file.
inline bool makeFullBodyRecording(const QString& target, int frames, const QString& workRoot)
{
    static kvt::NullFactory factory;
    std::vector<std::vector<uint8_t>> instants;
    for (int n = 0; n < 256; ++n)
        instants.push_back(kvt::instantFrames(n));
    QTemporaryDir dir(workRoot + QStringLiteral("/make-XXXXXX"));
    KVLibInit(nullptr);
    KVCreateMotreel(&factory);
    const int a = KVCreateAvatar();
    for (const kvt::Bind& b : kvt::fullBody())
        KVBindSensor(a, b.bone, b.sensor);
    KVSetSensorCombinationMode(a, 2);
    KVSetDataFolders(dir.path().toLocal8Bit().constData(), dir.path().toLocal8Bit().constData());
    const QString made = QFile::decodeName(KVExportRawData());
    for (int n = 0; n < frames / 2; ++n) {
        const std::vector<uint8_t>& f = instants[size_t(n) % instants.size()];
        KVPushDataForAvatar(a, f.data(), int(f.size()));
    }
    KVStopExportRawData();
    KVRemoveAvatar(a);
    KVCloseMotreel(&factory);
    KVLibRelease();
    return !made.isEmpty() && QFile::rename(made, target);
}

}  // namespace benchutil
