// The raw recording's start and stop calls and the origin exporter over the solver library:
// the path of the file being written, stopping without a recording, a refused start.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include "tests/external/kvlib/kv_test_util.h"
#include "tests/zucore/solver/solver_services.h"
#include "tests/zucore/solver/solver_test_util.h"
#include "zucore/solver/internal/originexporter.h"
#include "zucore/solver/rawdataexport.h"
#include "zucore/solver/rawplaycontroller.h"

using namespace zucore::solver;

namespace {

// Sends one instant for the full body: a frame of 37 bytes for each bound sensor, all with the
// same sequence number, joined into one buffer and pushed in a single call. Three sensors would
// make 111 bytes.
void pushInstant(int avatar, uint8_t seq) {
    std::vector<uint8_t> buf;
    for (const kvt::Bind& b : kvt::fullBody()) {
        kvt::WireSample s[2];
        s[0].q = s[1].q = kvt::sensorFor(b.bone, kvt::Qd{});
        s[0].acc[2] = s[1].acc[2] = 1.0;
        uint8_t f[37];
        kvt::packFrame(f, seq, b.sensor, s);
        buf.insert(buf.end(), f, f + 37);
    }
    KVPushDataForAvatar(avatar, buf.data(), static_cast<int>(buf.size()));
}

class RawExport : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        solvertest::ensureApp();
        data_ = new QTemporaryDir;
        solvertest::SolverServices::startUp(data_->path().toStdString());
    }
    static void TearDownTestSuite() {
        solvertest::SolverServices::shutDown();
        delete data_;
    }
    void SetUp() override {
        // The new avatar must be number 0, since the bindings below and pushInstant in the tests
        // use that index.
        ASSERT_EQ(KVCreateAvatar(), 0);
        for (const kvt::Bind& b : kvt::fullBody()) KVBindSensor(0, b.bone, b.sensor);
    }
    void TearDown() override {
        // The recording is stopped before the avatars go, and a test may leave it running because
        // this also works when none is.
        stopRawDataExport();
        while (KVGetAvatarCount() > 0) KVRemoveAvatar(KVGetAvatarCount() - 1);
    }
    // Links in the path are resolved, as they are for the file it is compared with; otherwise a
    // linked temporary folder would fail the prefix check.
    static QString dataFolder() { return QDir(data_->path()).canonicalPath(); }
    static QTemporaryDir* data_;
};
QTemporaryDir* RawExport::data_ = nullptr;

TEST_F(RawExport, StartAnswersTheFileTheSolverWrites) {
    // Starts with text in it, so the check below shows that a successful start clears the error.
    std::string error = "untouched";
    const std::string path = startRawDataExport(&error);
    ASSERT_FALSE(path.empty());
    EXPECT_TRUE(error.empty());
    const QFileInfo file(QString::fromLocal8Bit(path.c_str()));
    EXPECT_TRUE(file.exists());
    EXPECT_EQ(file.suffix(), "raw");
    // The added slash keeps out a neighbouring folder whose name merely begins the same way.
    EXPECT_TRUE(file.canonicalFilePath().startsWith(dataFolder() + "/")) << path;
    // a second start while recording answers the same file
    EXPECT_EQ(startRawDataExport(), path);
    for (int k = 0; k < 20; ++k) pushInstant(0, static_cast<uint8_t>(k));
    stopRawDataExport();
    // A new QFileInfo is made because the first one may hold on to the details it read before the
    // frames were pushed.
    EXPECT_GT(QFileInfo(file.filePath()).size(), 16);
}

TEST_F(RawExport, OriginExporterFileOpensAsRecording) {
    std::string path;
    {
        // This exporter is destroyed while the recording goes on, and a second one stops it below:
        // the recording belongs to the solver library and not to the object.
        internal::OriginExporter exporter;
        path = exporter.exportRawData();
    }
    ASSERT_FALSE(path.empty());
    for (int k = 0; k < 30; ++k) pushInstant(0, static_cast<uint8_t>(k));
    {
        internal::OriginExporter exporter;
        exporter.stopExportRawData();
    }
    while (KVGetAvatarCount() > 0) KVRemoveAvatar(KVGetAvatarCount() - 1);
    RawPlayController& player = RawPlayController::instance();
    ASSERT_TRUE(player.open(path));
    EXPECT_GT(player.totalFrames(), 0);
    player.close();
}

TEST_F(RawExport, StopWithoutRecordingIsHarmlessAndStartStillWorks) {
    stopRawDataExport();
    stopRawDataExport();
    const std::string path = startRawDataExport();
    EXPECT_FALSE(path.empty());
    stopRawDataExport();
    // after the stop a new start makes a new file
    const std::string again = startRawDataExport();
    EXPECT_FALSE(again.empty());
    // The first file is not reused, so what was recorded before the stop is kept.
    EXPECT_NE(again, path);
}

TEST_F(RawExport, RefusedStartGivesEmptyPathAndTheSolverText) {
    KVTestFailNext(KV_TEST_FAIL_EXPORT_PATH);
    std::string error;
    const std::string path = startRawDataExport(&error);
    EXPECT_TRUE(path.empty());
    // Read straight after the refused start, before another solver call can change the message. An
    // empty message selects the fixed text below.
    const std::string solverText = KVGetLastErrorMessage();
    if (solverText.empty())
        EXPECT_EQ(error, "the solver started no recording file");
    else
        EXPECT_EQ(error, solverText);
    // the refusal is over: the next start records
    EXPECT_FALSE(startRawDataExport().empty());
}

TEST_F(RawExport, PathWithoutErrorPointerStillReturned) {
    KVTestFailNext(KV_TEST_FAIL_EXPORT_PATH);
    // The error pointer is optional, so a refused start without one has to return the empty path
    // and write no text.
    EXPECT_EQ(startRawDataExport(), "");
}

}  // namespace
