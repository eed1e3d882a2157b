// Every Kova command against the simulated hub in virtual time: one hub script and the
// expected result per row.
#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/devices/devicekit.h"
#include "tools/fwbundle/fwbundle.h"
#include "zucore/comm/firmwarebundle.h"

using namespace zucore::comm;
using namespace zucore::comm::internal;
using devicekit::FakeLinkEquipment;
using devicekit::Seen;

namespace kovaops {

// Ignores the data: the compass rows check which commands go out and what result comes back, not
// the samples.
struct NullCompass : KovaHelper::IAsyncCompassDataDelegate {
    void onCompassData(HWCP_SENSORID, uint16_t, uint16_t, uint16_t) override {}
};
// Lives as long as the program, because the rows keep its address from when the table is built
// until their test runs.
NullCompass gCompass;

using Op = std::function<bool(KovaHelper&)>;
using Check = std::function<void(FakeLinkEquipment&, const Seen&)>;

struct OpRow {
    std::string name;
    std::vector<std::string> failures; // hubsim failure texts
    Op prime;                          // run first; its result is awaited and dropped
    Op op;
    // The result the row expects. A code of 0 is success; failures arrive as type 1 with a
    // non-zero code.
    int type, id, code;
    // Looks at the hub's log by absolute index, so OneResult calls it only for rows without a
    // prime.
    Check check;
    int readinessDelayMs = 0; // the sensor's readiness notice comes this much later
};

// GoogleTest finds this through the argument's namespace and prints the row's name in messages, in
// place of a dump of the struct's bytes.
void PrintTo(const OpRow& row, std::ostream* os)
{
    *os << row.name;
}

// Keeps the order of the hub's log, so comparing with a list of names checks the number and
// sequence of commands in one step.
std::vector<std::string> recordNames(const FakeLinkEquipment& d)
{
    std::vector<std::string> out;
    for (const auto& r : d.hub.commandLog())
        out.push_back(r.name);
    return out;
}

// The standard rows of an operation: success, then one per failure the hub can give.
struct OpSpec {
    std::string name;
    Op op;
    std::string command;         // the hub's name of the command whose failure is scripted
    int id;                      // plain-result id of failures
    int successType, successId;  // success result
    // Pairs of failure kind and the code it must produce.
    std::vector<std::pair<std::string, int>> failures;
    // Attached to the success row only; the generated failure rows carry an empty check.
    Check check;
};

// For commands that end with an answer. The same kind of failure gives the same code in all three
// lists, so 5 is a refused ack, 7 a missing one, 6 a refused answer and 8 a lost link.
const std::vector<std::pair<std::string, int>> kExchange = {
    {"ack-refuse", 5}, {"no-ack", 7}, {"answer-refuse", 6}, {"disconnect", 8}};
// For queries whose reply is data. They have no refused answer; a "notice" in its place gives 9.
const std::vector<std::pair<std::string, int>> kRequest = {
    {"ack-refuse", 5}, {"no-ack", 7}, {"notice", 9}, {"disconnect", 8}};
// For queries that return a list of sensors: both kinds of refusal, and 10 for an empty list. The
// router scan has its own list because there an empty one gives 9.
const std::vector<std::pair<std::string, int>> kList = {{"ack-refuse", 5}, {"no-ack", 7}, {"answer-refuse", 6},
                                                        {"notice", 9},     {"empty-list", 10}, {"disconnect", 8}};

// Builds the table in two parts. Each OpSpec expands into one success row and one row per failure,
// so a spec with kExchange yields 1 + 4 = 5 rows. Operations whose timing, multiple writes or
// local refusal do not fit that pattern are appended by hand.
std::vector<OpRow> buildRows()
{
    // The setCompassParameters lambda captures both arrays by value, since these locals are gone
    // by the time a row runs.
    const double m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const double v[3] = {0.5, -0.5, 0.25};
    // An operation of two commands has a second spec that scripts the failure of the later one.
    // Its success row repeats the plain one, without a check.
    std::vector<OpSpec> specs = {
        {"requireHubPid", [](KovaHelper& h) { return h.requireHubPid(); }, "identity", 5, 0, 5, kRequest,
         [](FakeLinkEquipment& d, const Seen& s) {
             EXPECT_EQ(s.text, "KVHUB000123");
             // The name is not only delivered in the result but also kept by the helper for later
             // calls.
             EXPECT_EQ(d.kova()->hubName(), "KVHUB000123");
         }},
        {"requireWifiRouterInfo", [](KovaHelper& h) { return h.requireWifiRouterInfo(); }, "read-router", 9, 3, 9,
         kRequest,
         [](FakeLinkEquipment&, const Seen& s) {
             EXPECT_EQ(s.text, "VexoLab");
             EXPECT_EQ(s.password, "");
         }},
        {"requireNearbyWifiRouters", [](KovaHelper& h) { return h.requireNearbyWifiRouters(); }, "scan", 10, 4, 10,
         {{"ack-refuse", 5}, {"no-ack", 7}, {"notice", 9}, {"empty-list", 9}, {"disconnect", 8}},
         [](FakeLinkEquipment&, const Seen& s) { EXPECT_EQ(s.text, "VexoLab;Guest;"); }},
        {"requireHostAddress", [](KovaHelper& h) { return h.requireHostAddress(); }, "read-host", 8, 2, 8, kRequest,
         [](FakeLinkEquipment&, const Seen& s) { EXPECT_EQ(s.text, "192.168.1.5:7009"); }},
        {"stopCapture", [](KovaHelper& h) { return h.stopCapture(); }, "stop-transmission", 3, 1, 3, kExchange, {}},
        {"configureWifiRouter",
         [](KovaHelper& h) { return h.configureWifiRouter("Studio", "pa:ss"); }, "set-router", 13, 1, 13, kExchange,
         [](FakeLinkEquipment& d, const Seen&) {
             // The password here holds a ':' and is accepted, while the rows near the end show
             // that a ':' in the router name is refused.
             const auto log = d.hub.commandLog();
             ASSERT_EQ(log.size(), 1u);
             // The hub logs both forms as "set-router", so byte 1 of the frame is what tells them
             // apart: 10 here, 16 for the long form.
             EXPECT_EQ(log[0].frame[1], 10) << "short form";
         }},
        {"configureWifiRouterLong",
         [](KovaHelper& h) { return h.configureWifiRouterLong("Studio", "pass"); }, "set-router", 13, 1, 13,
         kExchange,
         [](FakeLinkEquipment& d, const Seen&) {
             const auto log = d.hub.commandLog();
             ASSERT_EQ(log.size(), 1u);
             EXPECT_EQ(log[0].frame[1], 16) << "long form";
         }},
        {"setHostAddress", [](KovaHelper& h) { return h.setHostAddress(NetAddress("192.168.1.20", 7010)); },
         "set-host", 12, 1, 12, kExchange,
         [](FakeLinkEquipment& d, const Seen&) {
             const auto log = d.hub.commandLog();
             ASSERT_EQ(log.size(), 1u);
             // The address starts at byte 7. Building the string from a pointer reads up to the
             // first NUL, so the comparison also proves that the address is terminated right after
             // its last digit.
             const std::string text(reinterpret_cast<const char*>(log[0].frame.data()) + 7);
             EXPECT_EQ(text, "192.168.1.20");
         }},
        {"setCompassParameters", [m, v](KovaHelper& h) { return h.setCompassParameters(3, m, v); },
         "compass-params", 14, 1, 14, kExchange,
         [](FakeLinkEquipment& d, const Seen&) {
             const auto log = d.hub.commandLog();
             // One call turns into three commands, all for the chosen sensor, and still gives one
             // result.
             ASSERT_EQ(log.size(), 3u);
             EXPECT_EQ(log[0].destination, 3);
             EXPECT_EQ(log[1].destination, 3);
             EXPECT_EQ(log[2].destination, 3);
             float f[12];
             // Twelve floats from byte 7: the nine matrix values, then the three of the vector,
             // narrowed from double. So f[0] is m[0], f[9] is v[0] and f[11] is v[2]. The copy
             // avoids reading floats at an unaligned address.
             std::memcpy(f, log[0].frame.data() + 7, sizeof f);
             EXPECT_FLOAT_EQ(f[0], 1.0f);
             EXPECT_FLOAT_EQ(f[9], 0.5f);
             EXPECT_FLOAT_EQ(f[11], 0.25f);
         }},
        {"startTransmission", [](KovaHelper& h) { return h.startTransmission(); }, "start-transmission", 4, 1, 4,
         kExchange, {}},
        {"stopTransmission", [](KovaHelper& h) { return h.stopTransmission(); }, "stop-transmission", 19, 1, 19,
         kExchange, {}},
        {"startCompassData", [](KovaHelper& h) { return h.startCompassData(3, &gCompass); }, "compass-start", 25, 1,
         25, kExchange,
         [](FakeLinkEquipment& d, const Seen&) {
             // The ids show which step failed: 25 for compass-start, 47 for start-transmission.
             // Success uses 25.
             EXPECT_EQ(recordNames(d), (std::vector<std::string>{"compass-start", "start-transmission"}));
         }},
        {"startCompassData, second command", [](KovaHelper& h) { return h.startCompassData(3, &gCompass); },
         "start-transmission", 47, 1, 25, {{"ack-refuse", 5}, {"no-ack", 7}}, {}},
        {"stopCompassData", [](KovaHelper& h) { return h.stopCompassData(3); }, "stop-transmission", 26, 1, 26,
         kExchange,
         [](FakeLinkEquipment& d, const Seen&) {
             // The transmission is stopped before the compass, and a failure of either command is
             // reported under the same id, 26.
             EXPECT_EQ(recordNames(d), (std::vector<std::string>{"stop-transmission", "compass-stop"}));
         }},
        {"stopCompassData, second command", [](KovaHelper& h) { return h.stopCompassData(3); }, "compass-stop", 26,
         1, 26, {{"ack-refuse", 5}}, {}},
        {"startCompassDataMode", [](KovaHelper& h) { return h.startCompassDataMode(&gCompass, 1); }, "await-data",
         27, 1, 27, {{"ack-refuse", 5}, {"no-ack", 7}, {"disconnect", 8}},
         [](FakeLinkEquipment& d, const Seen&) {
             // As with startCompassData, the second command has a failure id of its own: 48,
             // against 27 for await-data and for success.
             EXPECT_EQ(recordNames(d), (std::vector<std::string>{"await-data", "start-transmission"}));
         }},
        {"startCompassDataMode, second command", [](KovaHelper& h) { return h.startCompassDataMode(&gCompass, 1); },
         "start-transmission", 48, 1, 27, {{"ack-refuse", 5}}, {}},
        {"stopCompassDataMode", [](KovaHelper& h) { return h.stopCompassDataMode(); }, "stop-transmission", 28, 1,
         28, kExchange,
         [](FakeLinkEquipment& d, const Seen&) {
             // The second command is the one sendCommand48 sends by itself, where it is reported
             // under id 35.
             EXPECT_EQ(recordNames(d), (std::vector<std::string>{"stop-transmission", "cmd48"}));
         }},
        {"requireSensorsInfo", [](KovaHelper& h) { return h.requireSensorsInfo(); }, "versions", 22, 9, 24, kList,
         [](FakeLinkEquipment& d, const Seen& s) {
             // The list is joined from two queries, "versions" and "serials". A failure has id 22
             // or 23 depending on the query; the finished list comes as type 9 with id 24.
             ASSERT_EQ(s.sensors.size(), 17u);
             // Compared for equality, so an entry that got only its version or only its serial
             // fails.
             for (const auto& si : s.sensors)
                 EXPECT_EQ(si.flags, SensorInfo::HasVersion | SensorInfo::HasSerial);
             EXPECT_EQ(s.sensors[0].serial, "KVSAB200001");
             EXPECT_EQ(d.kova()->sensorList().size(), 17u);
             EXPECT_EQ(d.kova()->dataFrequency(), 0) << "the query without the start flag leaves it";
         }},
        {"requireSensorsInfo, serial query", [](KovaHelper& h) { return h.requireSensorsInfo(); }, "serials", 23, 9,
         24, kList, {}},
        {"sendCommand48", [](KovaHelper& h) { return h.sendCommand48(); }, "cmd48", 35, 1, 35, kExchange, {}},
        {"sendCommand55", [](KovaHelper& h) { return h.sendCommand55(2); }, "t1-0100ff", 34, 1, 34, kExchange,
         [](FakeLinkEquipment& d, const Seen&) {
             const auto log = d.hub.commandLog();
             ASSERT_EQ(log.size(), 1u);
             // The argument 2 is not copied into the frame as it is: byte 8 holds 1.
             EXPECT_EQ(log[0].frame[8], 1);
         }},
        {"sendCommands66And67", [](KovaHelper& h) { return h.sendCommands66And67(); }, "reset-states", 32, 1, 31,
         {{"ack-refuse", 5}, {"no-ack", 7}, {"disconnect", 8}},
         [](FakeLinkEquipment& d, const Seen&) {
             // Success has id 31, while a failure has 32 for reset-states and 33 for cmd67.
             EXPECT_EQ(recordNames(d), (std::vector<std::string>{"reset-states", "cmd67"}));
         }},
        {"sendCommands66And67, second command", [](KovaHelper& h) { return h.sendCommands66And67(); }, "cmd67", 33,
         1, 31, {{"ack-refuse", 5}, {"no-ack", 7}}, {}},
        {"requireHubFirmwareVersion", [](KovaHelper& h) { return h.requireHubFirmwareVersion(); }, "hub-versions",
         6, 6, 6, kRequest,
         [](FakeLinkEquipment& d, const Seen& s) {
             EXPECT_EQ(s.text, "1.0.2.0");
             auto v = d.kova()->hubFirmwareVersion();
             ASSERT_TRUE(v.has_value());
             EXPECT_EQ(v->application.field[2], 2);
         }},
        {"requireSensorsAllCorrect", [](KovaHelper& h) { return h.requireSensorsAllCorrect(); }, "states", 11, 8,
         11, kList,
         [](FakeLinkEquipment&, const Seen& s) {
             // ids and values run in parallel, one entry per sensor from 1 up, so index 2 belongs
             // to sensor 3.
             ASSERT_EQ(s.ids.size(), 17u);
             EXPECT_EQ(s.values[2], 0x40u) << "sensor 3";
             EXPECT_EQ(s.values[0], 0x01u) << "sensor 1";
         }},
        {"setSensorMode5", [](KovaHelper& h) { return h.setSensorMode5(4); }, "sensor-mode", 37, 1, 37,
         {{"ack-refuse", 5}, {"no-ack", 7}, {"disconnect", 8}},
         [](FakeLinkEquipment& d, const Seen&) {
             // The first frame goes to sensor 4 with the mode in byte 8, the second to destination
             // 0. The second is held until the sensor reports ready, which the late-readiness rows
             // below time.
             const auto log = d.hub.commandLog();
             ASSERT_EQ(log.size(), 2u);
             EXPECT_EQ(log[0].destination, 4);
             EXPECT_EQ(log[0].frame[8], 5);
             EXPECT_EQ(log[1].destination, 0);
         }},
        {"setSensorMode3", [](KovaHelper& h) { return h.setSensorMode3(4); }, "sensor-mode", 38, 1, 38,
         {{"ack-refuse", 5}}, {}},
        {"setSensorMode1", [](KovaHelper& h) { return h.setSensorMode1(4); }, "sensor-mode", 39, 1, 39,
         {{"ack-refuse", 5}}, {}},
        {"setSensorMode6", [](KovaHelper& h) { return h.setSensorMode6(4); }, "sensor-mode", 40, 1, 40,
         {{"ack-refuse", 5}}, {}},
        {"setSensorMode4", [](KovaHelper& h) { return h.setSensorMode4(4); }, "sensor-mode", 41, 1, 41,
         {{"ack-refuse", 5}}, {}},
        {"setSensorMode2", [](KovaHelper& h) { return h.setSensorMode2(4); }, "sensor-mode", 42, 1, 42,
         {{"ack-refuse", 5}}, {}},
    };

    std::vector<OpRow> rows;
    for (const auto& s : specs) {
        // The first empty braces are the failures, the second the prime; readinessDelayMs keeps
        // its default of 0.
        rows.push_back({s.name + ": success", {}, {}, s.op, s.successType, s.successId, 0, s.check});
        // The failure text joins kind and command: for requireHubPid, "ack-refuse" becomes
        // "ack-refuse@identity" and the row expects type 1, id 5, code 5. The type is 1 even where
        // success has another.
        for (const auto& [kind, code] : s.failures)
            rows.push_back({s.name + ": " + kind, {kind + "@" + s.command}, {}, s.op, 1, s.id, code, {}});
    }

    // Used with linkDown to break the link before the tested operation starts: the hub disconnects
    // on the prime's stop-transmission, so the operation's very first write fails. Scripting the
    // disconnect on the operation's own command is too late for that, as the first frame has then
    // already gone out.
    auto stopFirst = [](KovaHelper& h) { return h.stopTransmission(); };
    const std::vector<std::string> linkDown = {"disconnect@stop-transmission"};

    // Rows of their own: paced tasks, tasks that send nothing, the refused router name.
    rows.push_back({"setSensorMode0: the frame twice, 1500 ms apart", {}, {},
                    [](KovaHelper& h) { return h.setSensorMode0(); }, 1, 36, 0,
                    [](FakeLinkEquipment& d, const Seen&) {
                        const auto log = d.hub.commandLog();
                        ASSERT_EQ(log.size(), 2u);
                        EXPECT_EQ(log[0].name, "sensor-mode");
                        EXPECT_EQ(log[0].frame, log[1].frame) << "a resend of the same frame";
                        EXPECT_EQ(log[0].frame[8], 0);
                        EXPECT_EQ(log[0].destination, 0);
                        // The lower bound proves the pause, the upper one that nothing else, such
                        // as a wait for an ack, is added to it.
                        EXPECT_GE(log[1].atMs - log[0].atMs, 1500);
                        EXPECT_LT(log[1].atMs - log[0].atMs, 1600);
                    }});
    // The first frame gets through and triggers the disconnect, so it is the resend that fails,
    // with code 8.
    rows.push_back({"setSensorMode0: the resend fails", {"disconnect@sensor-mode"}, {},
                    [](KovaHelper& h) { return h.setSensorMode0(); }, 1, 36, 8, {}});
    rows.push_back({"setSensorMode0: the first write fails", linkDown, stopFirst,
                    [](KovaHelper& h) { return h.setSensorMode0(); }, 1, 36, 8, {}});
    rows.push_back({"setSensorMode7: the frame, then 0x2000002B 2000 ms later", {}, {},
                    [](KovaHelper& h) { return h.setSensorMode7(); }, 1, 44, 0,
                    [](FakeLinkEquipment& d, const Seen&) {
                        const auto log = d.hub.commandLog();
                        ASSERT_EQ(log.size(), 2u);
                        EXPECT_EQ(log[0].name, "sensor-mode");
                        EXPECT_EQ(log[0].frame[8], 7);
                        EXPECT_EQ(log[1].name, "mode-follow-up");
                        EXPECT_GE(log[1].atMs - log[0].atMs, 2000);
                        EXPECT_LT(log[1].atMs - log[0].atMs, 2100);
                    }});
    // Fails under id 44, the id of success; when the first write fails, as in the next row, the id
    // is 43.
    rows.push_back({"setSensorMode7: the second write fails", {"disconnect@sensor-mode"}, {},
                    [](KovaHelper& h) { return h.setSensorMode7(); }, 1, 44, 8, {}});
    rows.push_back({"setSensorMode7: the first write fails", linkDown, stopFirst,
                    [](KovaHelper& h) { return h.setSensorMode7(); }, 1, 43, 8, {}});
    // Success is of type 5 and carries sensor ids, while each failure of this operation is a plain
    // type 1 result. Both use id 20.
    rows.push_back({"correctGyroscope: three writes, the flagged sensors 2000 ms later", {}, {},
                    [](KovaHelper& h) { return h.correctGyroscope(); }, 5, 20, 0,
                    [](FakeLinkEquipment& d, const Seen& s) {
                        EXPECT_EQ(s.ids, (std::vector<int>{3, 6, 9, 12, 15}));
                        const auto log = d.hub.commandLog();
                        ASSERT_EQ(log.size(), 4u);
                        for (int i = 0; i < 3; ++i)
                            EXPECT_EQ(log[size_t(i)].name, "gyro-correct");
                        // Comparing the first and last of the three writes shows that nothing in
                        // the frame, such as a counter, changes between them.
                        EXPECT_EQ(log[0].frame, log[2].frame);
                        EXPECT_EQ(log[3].name, "states");
                        // The 2000 ms run from the third write, not from the first.
                        EXPECT_GE(log[3].atMs - log[2].atMs, 2000);
                    }});
    rows.push_back({"correctGyroscope: a write fails", linkDown, stopFirst,
                    [](KovaHelper& h) { return h.correctGyroscope(); }, 1, 20, 8, {}});
    // The three writes have gone out by now; a refusal of the query that follows still fails the
    // whole operation.
    rows.push_back({"correctGyroscope: the state query is refused", {"ack-refuse@states"}, {},
                    [](KovaHelper& h) { return h.correctGyroscope(); }, 1, 20, 5, {}});
    // Sends the commands of stopTransmission and startTransmission, but reports under its own id
    // 17 in place of their 19 and 4.
    rows.push_back({"zeroSensors: 47, then 46 2000 ms later", {}, {}, [](KovaHelper& h) { return h.zeroSensors(); },
                    1, 17, 0,
                    [](FakeLinkEquipment& d, const Seen&) {
                        const auto log = d.hub.commandLog();
                        ASSERT_EQ(log.size(), 2u);
                        EXPECT_EQ(log[0].name, "stop-transmission");
                        EXPECT_EQ(log[1].name, "start-transmission");
                        EXPECT_GE(log[1].atMs - log[0].atMs, 2000);
                    }});
    // A refused stop ends the operation, so the start must not reach the hub.
    rows.push_back({"zeroSensors: 47 refused", {"ack-refuse@stop-transmission"}, {},
                    [](KovaHelper& h) { return h.zeroSensors(); }, 1, 17, 5,
                    [](FakeLinkEquipment& d, const Seen&) { EXPECT_EQ(d.received("start-transmission"), 0u); }});
    rows.push_back({"zeroSensors: 46 unanswered", {"no-ack@start-transmission"}, {},
                    [](KovaHelper& h) { return h.zeroSensors(); }, 1, 17, 7, {}});
    // The last field delays the readiness notice to 2900 ms, just inside the 3000 ms limit, so the
    // operation still succeeds.
    rows.push_back({"setSensorMode5: the sensor gets ready late but in time", {}, {},
                    [](KovaHelper& h) { return h.setSensorMode5(4); }, 1, 37, 0,
                    [](FakeLinkEquipment& d, const Seen&) {
                        const auto log = d.hub.commandLog();
                        ASSERT_EQ(log.size(), 2u);
                        EXPECT_GE(log[1].atMs - log[0].atMs, 2900) << "the second frame waits for readiness";
                    },
                    2900});
    // A notice after 3500 ms misses the limit, and the result is code 7, the same as for a missing
    // ack.
    rows.push_back({"setSensorMode5: the sensor is not ready within 3000 ms", {}, {},
                    [](KovaHelper& h) { return h.setSensorMode5(4); }, 1, 37, 7, {}, 3500});
    // Nothing goes to the hub, yet the caller still gets one result with code 0, as for any other
    // operation.
    rows.push_back({"acceptSensorValues sends nothing", {}, {},
                    [](KovaHelper& h) { return h.acceptSensorValues({{1, 2}}); }, 1, 53, 0,
                    [](FakeLinkEquipment& d, const Seen&) { EXPECT_TRUE(d.hub.commandLog().empty()); }});
    rows.push_back({"acknowledge sends nothing", {}, {}, [](KovaHelper& h) { return h.acknowledge(3); }, 1, 54, 0,
                    [](FakeLinkEquipment& d, const Seen&) { EXPECT_TRUE(d.hub.commandLog().empty()); }});
    // The call itself returns true, since OneResult asserts that. The refusal comes later as a
    // result with code 8, the code a lost link also gives, so the empty log is what proves that
    // nothing was sent.
    rows.push_back({"router name with ':' is refused unsent", {}, {},
                    [](KovaHelper& h) { return h.configureWifiRouter("Lab:5G", "pass"); }, 1, 13, 8,
                    [](FakeLinkEquipment& d, const Seen&) { EXPECT_TRUE(d.hub.commandLog().empty()); }});
    rows.push_back({"long router name with ':' is refused unsent", {}, {},
                    [](KovaHelper& h) { return h.configureWifiRouterLong("Lab:5G", "pass"); }, 1, 13, 8,
                    [](FakeLinkEquipment& d, const Seen&) { EXPECT_TRUE(d.hub.commandLog().empty()); }});
    return rows;
}

} // namespace kovaops

using kovaops::OpRow;

class KovaOperations : public ::testing::TestWithParam<OpRow> {};

// Runs one row against a fresh simulated hub: script the failures, connect, run the prime if there
// is one, then the operation, and compare its single result. The hub takes its script from cfg at
// construction, so everything has to be set before that.
TEST_P(KovaOperations, OneResult)
{
    const OpRow& row = GetParam();
    hubsim::Config cfg = devicekit::kovaHub();
    for (const auto& f : row.failures)
        cfg.failures.push_back(devicekit::failure(f));
    cfg.readinessDelayMs = row.readinessDelayMs;
    FakeLinkEquipment d(cfg);
    ASSERT_TRUE(d.initialize());
    KovaHelper& h = *d.kova();
    size_t expectCount = 1;
    if (row.prime) {
        // Its result is awaited before the operation starts, so the two cannot be mixed up; the
        // operation's result is then the second one seen.
        ASSERT_TRUE(row.prime(h));
        ASSERT_TRUE(d.results.waitCount(1));
        expectCount = 2;
    }
    const size_t logBefore = d.hub.commandLog().size();
    // True only means that the operation was accepted. Failures of the exchange arrive as results,
    // so failure rows pass this line too.
    ASSERT_TRUE(row.op(h));
    ASSERT_TRUE(d.results.waitCount(expectCount)) << row.name;
    // Goes on processing after the expected result, so that a surplus one has time to arrive and
    // break the count below.
    devicekit::processFor(50);
    ASSERT_EQ(d.results.seen.size(), expectCount) << "exactly one result";
    const Seen& s = d.results.seen.back();
    EXPECT_TRUE(s.onGuiThread);
    EXPECT_EQ(s.type, row.type) << row.name;
    EXPECT_EQ(s.id, row.id) << row.name;
    EXPECT_EQ(s.code, row.code) << row.name;
    // With a prime, its command would sit at log[0] and shift the indexes the checks rely on.
    if (row.check && !row.prime) {
        ASSERT_EQ(logBefore, 0u);
        row.check(d, s);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, KovaOperations, ::testing::ValuesIn(kovaops::buildRows()),
                         [](const ::testing::TestParamInfo<OpRow>& info) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, so "zeroSensors: 47 refused" becomes
                             // "zeroSensors__47_refused" plus the index. The cast matters because
                             // isalnum is undefined for negative char values.
                             std::string n;
                             for (char c : info.param.name)
                                 n += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             // Different row names can turn into the same text once punctuation is
                             // replaced; the index keeps them unique.
                             return n + "_" + std::to_string(info.index);
                         });

// Connecting alone fills none of the cached values. Each accessor must give its empty value until
// a query has brought the data.
TEST(KovaAccessors, EmptyBeforeTheHubIsKnown)
{
    FakeLinkEquipment d(devicekit::kovaHub());
    ASSERT_TRUE(d.initialize());
    EXPECT_EQ(d.kova()->hubName(), "");
    EXPECT_TRUE(d.kova()->sensorList().empty());
    EXPECT_FALSE(d.kova()->hubFirmwareVersion().has_value());
    EXPECT_EQ(d.kova()->dataFrequency(), 0);
    EXPECT_FALSE(d.kova()->isCapturing());
    EXPECT_EQ(d.actorCount(), 1);
}

// The updates report through their progress face only: no plain result comes.
TEST(KovaFirmware, UpdatesReportOnlyThroughTheirProgress)
{
    struct Progress : KovaHelper::IAsyncUpdateFirmwareProgress {
        void onProgress(const kova::HWCP_UPDATE_PROGRESS* p, int step, int total) override
        {
            // Either a report of state 7 on the last step or a call of onEnd counts as finished,
            // whatever value onEnd gets.
            if (p->state == 7 && step == total)
                done = true;
        }
        void onEnd(int) override { done = true; }
        std::atomic<bool> done{false};
    };
    FakeLinkEquipment d(devicekit::kovaHub());
    ASSERT_TRUE(d.initialize());
    const fwbundle::Bytes file = fwbundle::write(fwbundle::fixtureContents());
    kova::HWCP_FirmwareBundle bundle;
    ASSERT_EQ(bundle.loadBytes(file.data(), file.size()), 1);
    Progress hub, sensors;
    // Both updates are queued back to back; the second is accepted without waiting for the first
    // to finish.
    ASSERT_TRUE(d.kova()->updateHubFirmware(0, &bundle, &hub));
    ASSERT_TRUE(d.kova()->updateSensorsFirmware({}, &bundle, &sensors));
    // The updates hold pointers to the bundle and the progress objects, which are destroyed before
    // d, so both have to be finished before the test ends.
    ASSERT_TRUE(devicekit::processUntil([&] { return hub.done && sensors.done; }));
    devicekit::processFor(50);
    EXPECT_TRUE(d.results.seen.empty());
    // A missing bundle is refused at once through the return value, unlike a bad router name,
    // which is accepted and then fails in its result.
    EXPECT_FALSE(d.kova()->updateHubFirmware(3, nullptr, &hub)) << "no bundle, nothing queued";
}
