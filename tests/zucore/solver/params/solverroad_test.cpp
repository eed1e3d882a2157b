// The parameter and calibration files on the solver's own road: a calibration made from
// pose frames is saved and given to the next actor of the set-up; file actors of an open
// recording keep their parameters in the recording's ".xml".
#include <QFileInfo>
#include <cmath>
#include <cstring>

#include "external/kvlib/include/kvlib_poses.h"
#include "tests/zucore/solver/exports_recording.h"
#include "tests/zucore/solver/params/params_fixture.h"
#include "zucore/solver/params/actorfiles.h"
#include "zucore/solver/params/actorparamfile.h"
#include "zucore/solver/params/ytparametersmanager.h"
#include "zucore/solver/playcontroller.h"

namespace paramstest {

namespace {

// Builds the bytes of one push: one 37-byte frame per binding of kvt::fullBody(), end to end, all
// with the same sequence number. Both samples of a frame hold the same rotation and acceleration.
std::vector<uint8_t> poseFrames(int pose, uint8_t seq) {
    std::vector<uint8_t> buf;
    for (const kvt::Bind& b : kvt::fullBody()) {
        const kvposes::Quat q = kvposes::poseRotation(pose, b.bone);
        kvt::WireSample w[2];
        // a mounting that differs from the fresh avatar's, so the calibration changes the record
        w[0].q = w[1].q = kvt::sensorFor(b.bone, kvt::Qd{q.w, q.x, q.y, q.z}, kvt::aa(1, 0, 0, 30), 20);
        w[0].acc[2] = w[1].acc[2] = 1.0;
        uint8_t f[37];
        kvt::packFrame(f, seq, b.sensor, w);
        buf.insert(buf.end(), f, f + 37);
    }
    return buf;
}

// Keeps just the latest progress value for calibrate() to poll. It is atomic, so the callback may
// come from another thread than the one that pushes.
struct Progress : ActorSolver::ICalibrationDelegate {
    void progress(Actor*, double p) override { last = p; }
    std::atomic<double> last{0};
};

// Takes the actor through poses 0, 1 and 2. For each pose it pushes matching frames until the
// delegate reports 1.0, so the actor must already be in the list and accept pushes.
void calibrate(Actor* a) {
    ActorSolver& s = ActorSolver::instance();
    for (const kvt::Bind& b : kvt::fullBody()) s.bindSensor(b.bone, b.sensor, a);
    s.setDataAcquisitionFrequency(120, a);
    Progress p;
    s.addCalibrationDelegate(&p);
    s.resetCalibrationSteps(a);
    // Runs on across the poses instead of starting again at 0, so the library sees one unbroken
    // stream. It may wrap from 255 to 0, since up to 600 pushes are possible.
    uint8_t seq = 0;
    for (int pose = 0; pose < 3; ++pose) {
        // Must come before calibrateAvatar(): the 1.0 left by the pose before would end the loop
        // without a single push.
        p.last = 0;
        s.calibrateAvatar(pose, a);
        for (int i = 0; i < 200 && p.last < 1.0; ++i) {
            std::vector<uint8_t> f = poseFrames(pose, seq++);
            s.pushDataForAvatar(f.data(), static_cast<int>(f.size()), a);
        }
        // The loop gives up after 200 pushes, so a calibration that stalls fails here with its
        // pose instead of hanging the run.
        EXPECT_EQ(p.last.load(), 1.0) << "pose " << pose;
    }
    // The delegate lives on this stack frame while ActorSolver is a singleton, so it has to be
    // taken out before returning.
    s.removeCalibrationDelegate(&p);
}

// The values have been through XML text, so they are compared with a tolerance: 1e-5 absolute up
// to magnitude 1 and relative above it. An expected 50 may be off by 0.0005.
void expectClose(const float* a, const float* b, int n, const char* what) {
    for (int i = 0; i < n; ++i)
        EXPECT_NEAR(a[i], b[i], 1e-5 * std::max(1.0f, std::fabs(b[i]))) << what << " " << i;
}

}  // namespace

TEST_F(ParamsTest, CalibrationFromPoseFramesIsSavedAndReused) {
    YTParametersManager manager;
    // Takes the first place in the list, so that the calibrated legacy actor comes second and its
    // file is expected as legacy_1.xml.
    add(0, "", 2);
    Actor* legacy = add(0, "", 2);
    Actor* upper = add(1, "H01", 1);
    calibrate(legacy);
    calibrate(upper);
    const CalibrationData calibrated = ActorSolver::instance().getCalibrationData(upper);
    // An actor on a hub with no saved file shows the uncalibrated state. If it equalled the
    // calibrated one, the comparisons at the end would pass on defaults alone.
    const CalibrationData fresh = ActorSolver::instance().getCalibrationData(add(1, "H77", 1));
    ASSERT_NE(0, std::memcmp(calibrated.boneDir, fresh.boneDir, sizeof fresh.boneDir));  // really calibrated
    ASSERT_TRUE(manager.saveCalibrationData(legacy));
    ASSERT_TRUE(manager.saveCalibrationData(upper));
    // The file of the family 1 actor carries its hub name, H01, while the legacy file is told
    // apart by a number.
    for (const QString& name : {QString("legacy_1.xml"), QString("sorbel_H01_upperbody.xml")}) {
        QDomDocument doc;
        ASSERT_TRUE(doc.setContent(readFile(calibration(name)))) << name.toStdString();
        for (const char* list : {"BoneDirections", "BoneLeft", "AccData"})
            EXPECT_EQ(doc.documentElement().firstChildElement(list).elementsByTagName("data").count(), 167);
    }
    // The new actor has the same family, hub and mode as the removed one. The test makes no load
    // call, so the data must arrive with the add while the manager is alive.
    ActorsManager::instance().removeActor(upper, true);
    Actor* again = add(1, "H01", 1);
    const CalibrationData loaded = ActorSolver::instance().getCalibrationData(again);
    EXPECT_STREQ(loaded.name, calibrated.name);
    expectClose(loaded.dimensions, calibrated.dimensions, 12, "dimension");
    expectClose(loaded.faceDirection, calibrated.faceDirection, 3, "face");
    // The rows of the 167 by 3 arrays lie one after another, so they are compared as 501 floats in
    // a row.
    expectClose(&loaded.boneDir[0][0], &calibrated.boneDir[0][0], 167 * 3, "boneDir");
    expectClose(&loaded.boneLeft[0][0], &calibrated.boneLeft[0][0], 167 * 3, "boneLeft");
    expectClose(&loaded.accData[0][0], &calibrated.accData[0][0], 167 * 3, "accData");
}

TEST_F(ParamsTest, FileActorsUseTheRecordingsXml) {
    const QString take = scratch() + "/take.raw";
    ASSERT_TRUE(exportstest::makeTwoActorRecording(take, 20));
    PlayController& pc = PlayController::instance();
    ASSERT_TRUE(pc.openFile(take.toLocal8Bit().toStdString(), false));
    ASSERT_EQ(ActorsManager::instance().actorCount(), 2);
    Actor* first = ActorsManager::instance().actorAt(0);
    Actor* second = ActorsManager::instance().actorAt(1);
    EXPECT_EQ(actorParameterFilePath(first), scratch() + "/take.xml");
    // Starts without the file, so the entries found below come from this test's own writes.
    QFile::remove(scratch() + "/take.xml");
    ActorParamFile file;
    // The second actor is written first on purpose: the file then has an entry for index 1 but
    // none for index 0, and the first actor must not pick up the other's values.
    file.beginWrite(second);
    file.setString("Pitch", "2");
    ASSERT_TRUE(file.endWrite());
    file.beginWrite(first);
    EXPECT_TRUE(file.values().empty());  // the entry of index 0 does not exist yet
    file.setString("Roll", "1");
    ASSERT_TRUE(file.endWrite());
    // Writing the first actor's entry must have kept the second's: it still holds Pitch and has
    // not gained Roll.
    file.beginRead(second);
    EXPECT_EQ(file.values(), (std::map<QString, QString>{{"Pitch", "2"}}));
    file.endRead();
    QDomDocument doc;
    ASSERT_TRUE(doc.setContent(readFile(scratch() + "/take.xml")));
    EXPECT_EQ(doc.documentElement().elementsByTagName("actor").count(), 2);
    pc.closeFile(PlayController::CloseToLive);
    emptyList();
}

}  // namespace paramstest
