/*
 * Replaces a Kova device with one the test plays by hand, with no link and no worker. The facade's
 * requests reach RecordingKovaHelper, which writes each as a line of text and answers only whether
 * it was accepted. ScriptedEquipment owns that helper and puts it in the equipment's helper slot,
 * and ScriptedDevice joins the equipment to the facade. Results come only when the test calls
 * ScriptedDevice, which hands them straight to the equipment's delegate. The test can thus compare
 * the recorded texts with what it expected and choose every answer itself.
 */
#include "tests/support/devices/scripteddevice.h"

#include <sstream>
#include <thread>

#include "zucore/comm/equipmentimpl.h"

namespace devicekit {

// ---- the recording helper ----

bool RecordingKovaHelper::record(const std::string& call)
{
    // A closed helper refuses the request and leaves no text, so a test can tell a refused call
    // from an accepted one.
    if (!open.load())
        return false;
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back(call);
    return true;
}

// Records a firmware update only when the bundle is present and loaded. A refused call leaves the
// last progress and images as they were.
bool RecordingKovaHelper::recordUpdate(
    const std::string& call, zucore::comm::kova::HWCP_FirmwareBundle* bundle, Progress* progress)
{
    if (!open.load() || !bundle || !bundle->isLoaded())
        return false;
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back(call);
    // Only the pointer is kept, so the test may use it only while the caller's progress object
    // lives.
    lastProgress_ = progress;
    // Shared ownership lets a test look at the images after the bundle itself has gone.
    lastImages_ = bundle->images();
    return true;
}

std::vector<std::string> RecordingKovaHelper::calls() const
{
    // The lock covers the copy, so the caller gets a snapshot that later requests do not change.
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
}

size_t RecordingKovaHelper::count(const std::string& name) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    size_t n = 0;
    // Matches the bare name or the name followed by a space. "startCompassData" therefore counts
    // "startCompassData 4" but not "startCompassDataMode 1".
    for (const auto& c : calls_)
        if (c == name || c.rfind(name + " ", 0) == 0)
            ++n;
    return n;
}

RecordingKovaHelper::Progress* RecordingKovaHelper::lastProgress() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return lastProgress_;
}

std::shared_ptr<const zucore::comm::kova::FirmwareImages> RecordingKovaHelper::lastImages() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return lastImages_;
}

// True here means only that the request was recorded; the result follows when the test delivers
// one. The other plain requests below work the same way.
bool RecordingKovaHelper::requireHubPid()
{
    return record("requireHubPid");
}
bool RecordingKovaHelper::requireWifiRouterInfo()
{
    return record("requireWifiRouterInfo");
}
bool RecordingKovaHelper::requireNearbyWifiRouters()
{
    return record("requireNearbyWifiRouters");
}
bool RecordingKovaHelper::cancelNearbyWifiRouters()
{
    return record("cancelNearbyWifiRouters");
}
bool RecordingKovaHelper::requireHostAddress()
{
    return record("requireHostAddress");
}
bool RecordingKovaHelper::startCapture(int gyroType)
{
    return record("startCapture " + std::to_string(gyroType));
}
bool RecordingKovaHelper::stopCapture()
{
    return record("stopCapture");
}
// The second argument is left out of the text, so a test can check the router's name but not the
// password.
bool RecordingKovaHelper::configureWifiRouter(const std::string& name, const std::string&)
{
    return record("configureWifiRouter " + name);
}
bool RecordingKovaHelper::configureWifiRouterLong(const std::string& name, const std::string&)
{
    return record("configureWifiRouterLong " + name);
}
bool RecordingKovaHelper::useHostAddress()
{
    return record("useHostAddress");
}
bool RecordingKovaHelper::setHostAddress(const zucore::comm::NetAddress& a)
{
    return record("setHostAddress " + a.toString());
}
bool RecordingKovaHelper::setCompassParameters(int sensor, const double m[9], const double o[3])
{
    // The nine values of m come first, then the three of o, each after a space. The stream keeps
    // its default six significant digits, so 0.123456789 is recorded as 0.123457; expected texts
    // must be rounded alike.
    std::ostringstream s;
    s << "setCompassParameters " << sensor;
    for (int i = 0; i < 9; ++i)
        s << ' ' << m[i];
    for (int i = 0; i < 3; ++i)
        s << ' ' << o[i];
    return record(s.str());
}
bool RecordingKovaHelper::correctGyroscope()
{
    return record("correctGyroscope");
}
bool RecordingKovaHelper::startTransmission()
{
    return record("startTransmission");
}
bool RecordingKovaHelper::zeroSensors()
{
    return record("zeroSensors");
}
bool RecordingKovaHelper::stopTransmission()
{
    return record("stopTransmission");
}
bool RecordingKovaHelper::startCompassData(int sensor, IAsyncCompassDataDelegate* d)
{
    // Recording comes first, so a closed helper keeps the delegate it had.
    if (!record("startCompassData " + std::to_string(sensor)))
        return false;
    compass_.store(d);
    return true;
}
// Clears the delegate whichever sensor is named, as there is one slot for all sensors.
bool RecordingKovaHelper::stopCompassData(int sensor)
{
    if (!record("stopCompassData " + std::to_string(sensor)))
        return false;
    compass_.store(nullptr);
    return true;
}
bool RecordingKovaHelper::startCompassDataMode(IAsyncCompassDataDelegate* d, int value)
{
    if (!record("startCompassDataMode " + std::to_string(value)))
        return false;
    // The same slot as startCompassData() uses: the later start replaces the earlier delegate.
    compass_.store(d);
    return true;
}
bool RecordingKovaHelper::stopCompassDataMode()
{
    if (!record("stopCompassDataMode"))
        return false;
    compass_.store(nullptr);
    return true;
}
bool RecordingKovaHelper::requireSensorsInfo()
{
    return record("requireSensorsInfo");
}
bool RecordingKovaHelper::updateHubFirmware(
    int parts, zucore::comm::kova::HWCP_FirmwareBundle* bundle, Progress* progress)
{
    return recordUpdate("updateHubFirmware " + std::to_string(parts), bundle, progress);
}
bool RecordingKovaHelper::updateAllSensorsFirmware(
    int parts, zucore::comm::kova::HWCP_FirmwareBundle* bundle, Progress* progress)
{
    return recordUpdate("updateAllSensorsFirmware " + std::to_string(parts), bundle, progress);
}
// Writes the map as id:kind pairs in id order, whatever order they were inserted in: sensor 3 with
// kind 1 and sensor 5 with kind 2 give "updateSensorsFirmware 3:1,5:2". An empty map leaves just
// the name and its space, which count() still finds.
bool RecordingKovaHelper::updateSensorsFirmware(const std::map<zucore::comm::HWCP_SENSORID, uint32_t>& parts,
    zucore::comm::kova::HWCP_FirmwareBundle* bundle, Progress* progress)
{
    std::string text = "updateSensorsFirmware ";
    bool first = true;
    for (const auto& [id, kind] : parts) {
        text += (first ? "" : ",") + std::to_string(id) + ":" + std::to_string(kind);
        first = false;
    }
    return recordUpdate(text, bundle, progress);
}
bool RecordingKovaHelper::sendCommand48()
{
    return record("sendCommand48");
}
bool RecordingKovaHelper::sendCommand55(int value)
{
    return record("sendCommand55 " + std::to_string(value));
}
bool RecordingKovaHelper::sendCommands66And67()
{
    return record("sendCommands66And67");
}
bool RecordingKovaHelper::setAsyncSensorPostureDelegate(IAsyncSensorPostureDelegate* d)
{
    // Same order as for the compass delegate: when the call is refused, the slot stays unchanged.
    if (!record("setAsyncSensorPostureDelegate"))
        return false;
    posture_.store(d);
    return true;
}
bool RecordingKovaHelper::clearAsyncSensorPostureDelegate()
{
    if (!record("clearAsyncSensorPostureDelegate"))
        return false;
    posture_.store(nullptr);
    return true;
}
std::string RecordingKovaHelper::hubName() const
{
    return open.load() ? name : std::string();
}
// The helper keeps no sensors or versions of its own; a test supplies them as results through
// ScriptedDevice::sensors() and hubVersions().
std::list<zucore::comm::SensorInfo> RecordingKovaHelper::sensorList() const
{
    return {};
}
std::optional<zucore::comm::kova::HWCP_FIRMWARE_VERSION> RecordingKovaHelper::hubFirmwareVersion() const
{
    return std::nullopt;
}
bool RecordingKovaHelper::requireHubFirmwareVersion()
{
    return record("requireHubFirmwareVersion");
}
bool RecordingKovaHelper::requireSensorsAllCorrect()
{
    return record("requireSensorsAllCorrect");
}
// Only the call is noted, not the values in the map.
bool RecordingKovaHelper::acceptSensorValues(const std::map<zucore::comm::HWCP_SENSORID, uint32_t>&)
{
    return record("acceptSensorValues");
}
bool RecordingKovaHelper::acknowledge(int value)
{
    return record("acknowledge " + std::to_string(value));
}
// Modes 0 and 7 take no argument; the others append theirs, as in "setSensorMode5 3".
bool RecordingKovaHelper::setSensorMode0()
{
    return record("setSensorMode0");
}
bool RecordingKovaHelper::setSensorMode5(int s)
{
    return record("setSensorMode5 " + std::to_string(s));
}
bool RecordingKovaHelper::setSensorMode3(int s)
{
    return record("setSensorMode3 " + std::to_string(s));
}
bool RecordingKovaHelper::setSensorMode1(int s)
{
    return record("setSensorMode1 " + std::to_string(s));
}
bool RecordingKovaHelper::setSensorMode6(int s)
{
    return record("setSensorMode6 " + std::to_string(s));
}
bool RecordingKovaHelper::setSensorMode4(int s)
{
    return record("setSensorMode4 " + std::to_string(s));
}
bool RecordingKovaHelper::setSensorMode2(int s)
{
    return record("setSensorMode2 " + std::to_string(s));
}
bool RecordingKovaHelper::setSensorMode7()
{
    return record("setSensorMode7");
}

// ---- the scripted device ----

ScriptedEquipment::ScriptedEquipment(int family, int linkType)
    : linkType_(linkType)
{
    // The parameter hides the member of the same name, hence this->.
    this->family = family;
}

ScriptedEquipment::~ScriptedEquipment()
{
    // kova_ owns the helper and helper_ only borrows it, so it is cleared before the base
    // destructor can see a dangling pointer. Deleting is harmless if initialize() never made one.
    delete kova_;
    helper_ = nullptr;
}

bool ScriptedEquipment::initialize()
{
    if (!Equipment::initialize())
        return false;
    // A repeated initialize() keeps the same helper, with its recorded calls. The Kova recorder is
    // used for any family number.
    if (!kova_)
        kova_ = new RecordingKovaHelper;
    helper_ = kova_;
    return true;
}

ScriptedDevice::ScriptedDevice(int family, int linkType)
    : equipment(family, linkType)
{
    // The helper must be in place before the facade is given the equipment.
    equipment.initialize();
    facade.init(&equipment);
}

ScriptedDevice::~ScriptedDevice()
{
    // Detached while the facade and the equipment both still exist.
    facade.detach();
}

// Calls the delegate directly on the calling thread, before returning. The callers below pass a
// local object, so the delegate must not keep the pointer. Without a device object or delegate the
// result is dropped silently.
void ScriptedDevice::deliver(zucore::comm::RequireResult& result)
{
    if (zucore::comm::internal::EquipmentImpl* impl = equipment.deviceObject())
        if (zucore::comm::Equipment::IDelegate* d = impl->delegate())
            d->onResult(&result, &equipment);
}

void ScriptedDevice::hubVersions(
    const zucore::comm::kova::HWCP_VERSION& boot, const zucore::comm::kova::HWCP_VERSION& app)
{
    zucore::comm::HubFirmwareVersionResult r;
    r.RequireCode = 6;
    r.version.bootloader = boot;
    r.version.application = app;
    deliver(r);
}

void ScriptedDevice::sensors(const std::list<zucore::comm::SensorInfo>& list)
{
    zucore::comm::SensorsInfoResult r;
    r.RequireCode = 24;
    r.sensors = list;
    deliver(r);
}

// Sends the base result type with no payload, for answers told apart by id and code alone, such as
// a failure.
void ScriptedDevice::plain(int requireId, int code)
{
    zucore::comm::RequireResult r;
    r.RequireCode = requireId;
    r.ResultCode = code;
    deliver(r);
}

// Runs work on a new thread and returns when it has finished. The caller's event loop stands still
// meanwhile, so work must not wait for it, and an exception escaping work would end the process.
void ScriptedDevice::fromWorker(const std::function<void()>& work)
{
    std::thread t(work);
    t.join();
}

zucore::comm::SensorInfo sensorInfo(uint8_t id, const zucore::comm::kova::HWCP_VERSION& boot,
    const zucore::comm::kova::HWCP_VERSION& app, const std::string& serial)
{
    zucore::comm::SensorInfo s;
    s.sensorId = id;
    s.flags = zucore::comm::SensorInfo::HasVersion;
    s.firmwareVersion.bootloader = boot;
    s.firmwareVersion.application = app;
    // The serial flag is set only with a non-empty text, so an empty one describes a sensor that
    // has reported its version but no serial.
    if (!serial.empty()) {
        s.serial = serial;
        s.flags |= zucore::comm::SensorInfo::HasSerial;
    }
    return s;
}

zucore::comm::kova::HWCP_VERSION version(uint16_t a, uint16_t b, uint16_t c, uint16_t d)
{
    return zucore::comm::kova::HWCP_VERSION{{a, b, c, d}};
}

}  // namespace devicekit
