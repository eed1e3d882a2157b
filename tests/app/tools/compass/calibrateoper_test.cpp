/*
 * Runs a CalibrateOper against a ScriptedDevice, which records the commands it gets and delivers
 * answers on cue, and watches the signals that come out. Taking a device makes the operation the
 * delegate of both the device and the manager; releasing or losing it has to put the former
 * observers back. The tests follow the procedure from the version and sensor queries through
 * correction and the two sample streams to writing the fit.
 */
#include <QSignalSpy>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/tools/compass/calibrateoper.h"
#include "tests/support/devices/scripteddevice.h"
#include "zucore/equipmentext/equipmentsmanagerext.h"

namespace {

using devicekit::ScriptedDevice;
using devicekit::sensorInfo;
using devicekit::version;

struct CountingObserver : zucore::EquipmentExt::IDelegate, zucore::EquipmentsManagerExt::IEquipmentsDelegate {
    int onResult(zucore::comm::RequireResult*, zucore::EquipmentExt*) override { return ++results; }
    void onEquipmentLost(zucore::EquipmentExt*) override { ++losses; }
    int results = 0;
    int losses = 0;
};

class Oper : public ::testing::Test
{
protected:
    // Both observers are in place before a test calls setCurrentEquipment, since the operation
    // puts back what it found. The manager is a singleton that outlives the fixture, so its former
    // delegate is kept for the destructor.
    Oper()
    {
        dev.facade.setDelegate(&formObserver);
        previousManager = zucore::EquipmentsManagerExt::instance()->setDelegate(&managerObserver);
    }
    ~Oper() override { zucore::EquipmentsManagerExt::instance()->setDelegate(previousManager); }

    // The device's observers are the ones from before the operation took it.
    void expectObserversBack()
    {
        EXPECT_EQ(dev.facade.delegate(), &formObserver);
        // setDelegate returns the delegate it replaces, which serves as the read here; when the
        // check holds, the manager's delegate stays as it was.
        EXPECT_EQ(zucore::EquipmentsManagerExt::instance()->setDelegate(&managerObserver), &managerObserver);
        EXPECT_EQ(oper.currentEquipment(), nullptr);
    }

    void sensors(const std::vector<uint8_t>& ids)
    {
        std::list<zucore::comm::SensorInfo> list;
        for (uint8_t id : ids)
            list.push_back(sensorInfo(id, version(1, 1, 0, 3), version(2, 1, 0, 9)));
        dev.sensors(list);
    }

    // Members go in reverse order, so oper is destroyed while the device and both observers still
    // exist.
    ScriptedDevice dev;
    CountingObserver formObserver, managerObserver;
    zucore::EquipmentsManagerExt::IEquipmentsDelegate* previousManager = nullptr;
    CalibrateOper oper;
    QSignalSpy next{&oper, &CalibrateOper::sig_NextOper};
    QSignalSpy invalid{&oper, &CalibrateOper::sig_InvalidSensor};
    QSignalSpy noSensor{&oper, &CalibrateOper::sig_NoSensorFound};
    QSignalSpy lost{&oper, &CalibrateOper::sig_EquipmentLost};
    QSignalSpy radar{&oper, &CalibrateOper::sig_stopRadar};
};

struct SensorCase {
    const char* name;
    std::vector<uint8_t> ids;
    bool passes;
};

class SensorCheck : public Oper, public ::testing::WithParamInterface<SensorCase>
{
};

TEST_P(SensorCheck, OnlyTheToolSensorAlonePasses)
{
    // Each answer triggers the next step: taking the device asks for the hub version, the hub's
    // answer asks for the sensors, and the sensor list decides between sig_NextOper and
    // sig_InvalidSensor.
    oper.setCurrentEquipment(&dev.facade);
    EXPECT_EQ(dev.facade.delegate(), &oper);
    EXPECT_EQ(dev.kova().count("requireHubFirmwareVersion"), 1u);
    dev.hubVersions(version(1, 0, 1, 2), version(1, 0, 3, 5));
    EXPECT_EQ(dev.kova().count("requireSensorsInfo"), 1u);
    sensors(GetParam().ids);
    EXPECT_EQ(next.count(), GetParam().passes ? 1 : 0);
    EXPECT_EQ(invalid.count(), GetParam().passes ? 0 : 1);
    oper.setCurrentEquipmentIsNull();
    expectObserversBack();
}

// Having 161 in the list is not enough: {161, 5} fails because of the extra sensor, and an empty
// list is reported as invalid too.
INSTANTIATE_TEST_SUITE_P(Sensors, SensorCheck,
    ::testing::Values(SensorCase{"tool_sensor", {161}, true}, SensorCase{"two", {161, 5}, false},
        SensorCase{"another", {7}, false}, SensorCase{"none", {}, false}),
    [](const ::testing::TestParamInfo<SensorCase>& i) { return std::string(i.param.name); });

struct FailureCase {
    const char* name;
    int command;
    int code;
    bool noSensor;
};

class Failure : public Oper, public ::testing::WithParamInterface<FailureCase>
{
};

TEST_P(Failure, TellsTheWizardWhenNoSensorAnswers)
{
    oper.setCurrentEquipment(&dev.facade);
    dev.plain(GetParam().command, GetParam().code);
    EXPECT_EQ(noSensor.count(), GetParam().noSensor ? 1 : 0);
    EXPECT_EQ(next.count(), 0);
}

// Command and code decide together: command 4 reports a missing sensor for code 5 but not for 0,
// while code 7 does so for command 22 and not for 19.
INSTANTIATE_TEST_SUITE_P(Results, Failure,
    ::testing::Values(FailureCase{"sensors_query_22", 22, 7, true}, FailureCase{"sensors_query_23", 23, 7, true},
        FailureCase{"correction_no_sensor", 20, 10, true}, FailureCase{"correction_timed_out", 20, 7, true},
        FailureCase{"stop_capture", 3, 0, true}, FailureCase{"hub_query", 6, 7, true},
        FailureCase{"posture_start", 4, 5, true}, FailureCase{"compass_start", 25, 7, true},
        FailureCase{"compass_mode_start", 47, 7, true}, FailureCase{"posture_started", 4, 0, false},
        FailureCase{"stop_transmission", 19, 7, false}),
    [](const ::testing::TestParamInfo<FailureCase>& i) { return std::string(i.param.name); });

TEST_F(Oper, ADeviceOfAnotherFamilyIsNotTaken)
{
    ScriptedDevice legacy(2, 2);
    CountingObserver other;
    legacy.facade.setDelegate(&other);
    // The refusal has to leave the device untouched: it keeps its delegate and receives no
    // command.
    oper.setCurrentEquipment(&legacy.facade);
    EXPECT_EQ(invalid.count(), 1);
    EXPECT_EQ(oper.currentEquipment(), nullptr);
    EXPECT_EQ(legacy.facade.delegate(), &other);
    EXPECT_TRUE(legacy.kova().calls().empty());
}

TEST_F(Oper, LossOfTheCurrentHubGivesTheObserversBackAndOthersChangeNothing)
{
    ScriptedDevice other;
    oper.setCurrentEquipment(&dev.facade);
    oper.onEquipmentLost(&other.facade);
    EXPECT_EQ(lost.count(), 0);
    EXPECT_EQ(oper.currentEquipment(), &dev.facade);

    oper.onEquipmentLost(&dev.facade);
    EXPECT_EQ(lost.count(), 1);
    EXPECT_EQ(managerObserver.losses, 2);  // the observer from before hears of both
    expectObserversBack();
}

TEST_F(Oper, CorrectionStartsThePostureStreamAndSamplesCrossAsSignedValues)
{
    QSignalSpy posture(&oper, &CalibrateOper::sig_SensorPostureArrive);
    QSignalSpy samples(&oper, &CalibrateOper::sig_globelPointArrived);
    oper.setCurrentEquipment(&dev.facade);
    oper.requireGyroscopeCorrect();
    zucore::comm::SensorsCorrectResult done;
    dev.deliver(done);
    EXPECT_EQ(radar.count(), 1);
    EXPECT_TRUE(oper.postureStreaming());
    ASSERT_EQ(dev.kova().postureDelegate(), &oper);

    zucore::comm::HWCP_MOTIONRECORD record{};
    record.sensorId = 161;
    // Four different values reveal swapped components, and each is exact in a float, so they can
    // be compared for equality.
    record.samples[0].w = 0.5f;
    record.samples[0].x = -0.5f;
    record.samples[0].y = 0.25f;
    record.samples[0].z = 1.0f;
    ScriptedDevice::fromWorker([&] { dev.kova().postureDelegate()->onPosture(161, &record.samples[0], &record); });
    oper.startCollectCompassData();
    ASSERT_EQ(dev.kova().compassDelegate(), &oper);
    // 0xFFFF read as a signed 16-bit value is -1, and 0x8001 is 32769 - 65536 = -32767. The sample
    // is passed on although its id, 3, is not 161.
    ScriptedDevice::fromWorker([&] { dev.kova().compassDelegate()->onCompassData(3, 0xFFFF, 0x8001, 120); });

    // The sample came from a worker thread, so its signal may still be queued. The count is tested
    // first because wait() looks for a further emission and would time out if the expected one had
    // already come.
    ASSERT_TRUE(posture.count() == 1 || posture.wait(5000));
    const auto q = posture.first().at(1).value<SensorQuat>();
    EXPECT_EQ(q.w, 0.5f);
    EXPECT_EQ(q.x, -0.5f);
    EXPECT_EQ(q.y, 0.25f);
    EXPECT_EQ(q.z, 1.0f);
    ASSERT_TRUE(samples.count() == 1 || samples.wait(5000));
    EXPECT_EQ(samples.first().at(0).value<qint16>(), -1);
    EXPECT_EQ(samples.first().at(1).value<qint16>(), -32767);
    EXPECT_EQ(samples.first().at(2).value<qint16>(), 120);

    oper.stopSensorPosture();
    EXPECT_FALSE(oper.postureStreaming());
    EXPECT_EQ(dev.kova().count("stopTransmission"), 1u);
    EXPECT_EQ(dev.kova().count("startCompassData"), 1u);
}

TEST_F(Oper, OnlyASuccessfulFitIsWrittenAndAlwaysToTheToolSensor)
{
    QSignalSpy fitFailed(&oper, &CalibrateOper::sig_fitFailed);
    QSignalSpy written(&oper, &CalibrateOper::sig_writeResult);
    oper.setCurrentEquipment(&dev.facade);

    oper.requireStopCollectCompassData({}, compasstool::CompassFit{});
    EXPECT_EQ(fitFailed.count(), 1);
    EXPECT_EQ(dev.kova().count("stopCompassData"), 1u);
    EXPECT_EQ(dev.kova().count("setCompassParameters"), 0u);

    compasstool::CompassFit fit;
    fit.ok = true;
    // The values are chosen to show the order in the command: sensor id, nine transform values,
    // then the center. No sensor list was delivered in this test, so 161 does not come from the
    // device.
    fit.transform = {1, 2, 3, 0, 4, 5, 0, 0, 6};
    fit.center = {120, -80, 40};
    oper.requireStopCollectCompassData({}, fit);
    const std::vector<std::string> calls = dev.kova().calls();
    EXPECT_EQ(calls.back(), "setCompassParameters 161 1 2 3 0 4 5 0 0 6 120 -80 40");
    dev.plain(14, 7);
    ASSERT_EQ(written.count(), 1);
    EXPECT_EQ(written.first().at(0).toInt(), 7);
}

TEST_F(Oper, WithoutADeviceNothingIsSentAndTheBusyHintGoes)
{
    oper.startSensorPosture();
    oper.startCollectCompassData();
    oper.stopCapture();
    oper.requireStopCollectCompassData({}, compasstool::CompassFit{});
    oper.requireGyroscopeCorrect();
    // The five calls above give four sig_stopRadar between them, so the busy hint does not hang on
    // a missing device.
    EXPECT_EQ(radar.count(), 4);
    EXPECT_TRUE(dev.kova().calls().empty());
}

}  // namespace
