// Protocol exchanges against the simulated hub, in virtual time.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/hublink/fakehublink.h"
#include "tools/hubsim/wire/hubframes.h"
#include "zucore/comm/kovaprotocol.h"
#include "zucore/comm/legacyprotocol.h"

using namespace zucore::comm;
using namespace zucore::comm::internal;
using testlink::FakeHubLink;
using testlink::VirtualClock;

namespace {

// Runs the Kova and Legacy protocol classes against a simulated hub and checks return codes, write
// counts, elapsed time and delegate calls. A test fills a hubsim::Config, adds failures made by
// fail() and builds a Bench, which ties clock, hub, link and protocol together. Calls on proto go
// out through the link, while motion frames and error reports come back through the logs the Bench
// installs. Single Kova exchanges are rows of one table; streaming, stopping, cancelling and noise
// have tests of their own. Link and protocol share one clock, so a timeout can be checked to the
// millisecond.
hubsim::Config kovaConfig()
{
    hubsim::Config c;
    c.family = hubsim::Family::Kova;
    // The tests below rely on these 17 ids: list sizes of 17, frame totals in multiples of 17, and
    // versions[16] belonging to sensor 17.
    c.sensors = hubsim::makeSensors("1-17");
    hubsim::wire::parseVersion("1.0.0.0", c.boot);
    // The application version comes back in StartStreamingDeliversEverything as the four fields 1,
    // 0, 2, 0, so a change here must be made there too.
    hubsim::wire::parseVersion("1.0.2.0", c.app);
    // The scan tests expect these two routers in this order. The first comes back as name, value
    // 6, signedValue -48 and fourth 1.
    c.routers = {{"VexoLab", 6, -48, 1}, {"Guest", 1, -88, 0}};
    return c;
}

// Starts from kovaConfig(), so a change to the versions or routers there reaches the Legacy tests
// as well. The six ids are what querySensorIds() and collectActiveSensors() must return.
hubsim::Config legacyConfig()
{
    hubsim::Config c = kovaConfig();
    c.family = hubsim::Family::Legacy;
    c.sensors = hubsim::makeSensors("1-6");
    return c;
}

// Turns a failure text into a config entry. A text the simulator cannot parse fails the running
// test at once; otherwise a misspelled failure would leave the hub behaving normally and the test
// would check the wrong thing. In the table, setup runs after SCOPED_TRACE, so the row is named
// too.
hubsim::Failure fail(const std::string& text)
{
    hubsim::Failure f{};
    EXPECT_TRUE(hubsim::parseFailure(text, f)) << text;
    return f;
}

// Keeps a copy of the raw frames in arrival order, because the tests read them after the call that
// delivered them has returned.
struct MotionLog : Protocol::IMotionDataDelegate {
    void onMotionData(MsgCodec*, const uint8_t* frame, size_t len) override
    {
        // ASSERT leaves the method on a mismatch, so a frame of another length is reported and not
        // stored. The checks that read bytes 2 and 3 of a stored frame can therefore index without
        // a length test.
        ASSERT_EQ(len, 37u);
        frames.emplace_back(frame, frame + len);
    }
    std::vector<std::vector<uint8_t>> frames;
};

// Collects the codes rather than the last one only, so a test can also show that a later notice
// added nothing.
struct ErrorLog : Protocol::IDelegate {
    void onHubErrorReport(uint32_t code) override { codes.push_back(code); }
    std::vector<uint32_t> codes;
};

// One simulated hub, its link in virtual time and a protocol on it.
template <typename P>
struct Bench {
    // The delegates are set in the body, when motion and errors have been constructed. The
    // protocol gets pointers to members of this object, so a Bench must stay where it was built.
    explicit Bench(hubsim::Config cfg) : hub(std::move(cfg)), link(hub, clock), proto(&link, &clock)
    {
        proto.setMotionDataDelegate(&motion);
        proto.setDelegate(&errors);
    }
    int64_t elapsedSince(int64_t t0) const { return clock.nowMs() - t0; }
    // Looks at what the hub took in under a command name, where link.writes() looks at what the
    // protocol sent. A name missing from the counts gives 0, so a command that did not arrive
    // compares like any other number.
    uint64_t received(const std::string& cmd) const
    {
        auto counts = hub.commandCounts();
        auto it = counts.find(cmd);
        return it == counts.end() ? 0 : it->second.received;
    }

    // The order of these members matters: C++ constructs them as declared, the link is given the
    // hub and the clock, and the protocol is given the link and the clock. Moving one ahead of
    // what it refers to would hand over an object that does not exist yet.
    VirtualClock clock;
    hubsim::Hub hub;
    FakeHubLink link;
    P proto;
    MotionLog motion;
    ErrorLog errors;
};

// Per sensor, motion sequence numbers must follow each other without a repeat.
void expectInOrder(const std::vector<std::vector<uint8_t>>& frames)
{
    // Keyed by frame byte 3, the sensor id, with byte 2, the sequence number, as the value. Frames
    // of different sensors may interleave freely.
    std::map<uint8_t, int> last;
    for (const auto& f : frames) {
        auto it = last.find(f[3]);
        if (it != last.end()) {
            // The cast makes the number wrap as the byte in the frame does: after 255, 255 + 1 =
            // 256 becomes 0. A sensor's first frame has nothing to follow and only sets the start.
            EXPECT_EQ(uint8_t(it->second + 1), f[2]) << "sensor " << int(f[3]);
        }
        last[f[3]] = f[2];
    }
}

// One exchange and its expected outcome. The order of use is setup on the config, construction of
// the Bench, run, comparison with expected, then check.
struct KovaRow {
    const char* name;
    // Runs before the hub exists, so it can only shape the config. Null leaves kovaConfig() as it
    // is.
    std::function<void(hubsim::Config&)> setup;
    std::function<int(Bench<KovaProtocol>&)> run;
    int expected;
    // Receives the clock reading taken just before run, for checks on how long the exchange took.
    // Null means that the return code is enough.
    std::function<void(Bench<KovaProtocol>&, int64_t t0)> check;
};

// In these rows 0 is success, 1 a refused acknowledgement, 2 a refused answer, 3 a timeout, 4 a
// failed link or a frame that was not built, 5 an answer of the wrong kind or an empty router
// list, and 6 an answer that carries no items.
const KovaRow kKovaRows[] = {
    {"acked but never answered: four writes, then 3",
     [](hubsim::Config& c) { c.failures.push_back(fail("no-answer@start-transmission")); },
     [](Bench<KovaProtocol>& b) { return b.proto.sendCommand(46, nullptr, 0, 0); }, 3,
     [](Bench<KovaProtocol>& b, int64_t t0) {
         EXPECT_EQ(b.received("start-transmission"), 4u);
         // Equal counts on both sides show that the four attempts were four separate writes and
         // that the hub saw them all.
         EXPECT_EQ(b.link.writes(), 4u);
         // Each attempt: the acknowledgement (1 ms after the write), then a full answer wait.
         EXPECT_EQ(b.elapsedSince(t0), 4 * (1 + 500));
     }},
    {"never acknowledged: 3 after four ack waits",
     [](hubsim::Config& c) { c.failures.push_back(fail("no-ack")); },
     [](Bench<KovaProtocol>& b) { return b.proto.sendCommand(46, nullptr, 0, 0); }, 3,
     [](Bench<KovaProtocol>& b, int64_t t0) { EXPECT_EQ(b.elapsedSince(t0), 4 * 500); }},
    {"first attempt unacknowledged: the resend succeeds",
     [](hubsim::Config& c) { c.failures.push_back(fail("first-no-ack")); },
     [](Bench<KovaProtocol>& b) { return b.proto.sendCommand(46, nullptr, 0, 0); }, 0,
     [](Bench<KovaProtocol>& b, int64_t) { EXPECT_EQ(b.link.writes(), 2u); }},
    {"acknowledgement refused on every attempt gives 1",
     [](hubsim::Config& c) { c.failures.push_back(fail("ack-refuse")); },
     [](Bench<KovaProtocol>& b) { return b.proto.sendCommand(46, nullptr, 0, 0); }, 1,
     [](Bench<KovaProtocol>& b, int64_t) { EXPECT_EQ(b.link.writes(), 4u); }},
    {"answer refused on every attempt gives 2",
     [](hubsim::Config& c) { c.failures.push_back(fail("answer-refuse")); },
     [](Bench<KovaProtocol>& b) { return b.proto.sendCommand(46, nullptr, 0, 0); }, 2, nullptr},
    {"an acknowledgement of an earlier command is dropped and the wait goes on",
     [](hubsim::Config& c) { c.failures.push_back(fail("delay=200")); },
     [](Bench<KovaProtocol>& b) {
         // Has the form of an acknowledgement, so only the sequence number tells the protocol that
         // it belongs to another command.
         const uint8_t stale[6] = {0x01, 0x02, 0x01, 0x00, 0x00, 0x00};
         // The codec's first command carries sequence number 0; this one claims 0x77.
         b.link.inject(hubsim::wire::replyFrame(2, 0x77, 0xC0, 0xA0, stale));
         return b.proto.sendCommand(46, nullptr, 0, 0);
     },
     0,
     [](Bench<KovaProtocol>& b, int64_t t0) {
         // One write shows that the stale reply did not use up an attempt. The elapsed time shows
         // that the exchange lasted until the hub's own delayed reply, 200 ms later.
         EXPECT_EQ(b.link.writes(), 1u);
         EXPECT_GE(b.elapsedSince(t0), 200);
     }},
    {"requestData answered by a notice with the same sequence number gives 5",
     [](hubsim::Config& c) { c.failures.push_back(fail("notice@hub-versions")); },
     [](Bench<KovaProtocol>& b) {
         uint8_t rec[17];
         return b.proto.readHubVersions(rec);
     },
     5, nullptr},
    {"list answer (1,7,0) means no items: 6",
     [](hubsim::Config& c) { c.answers["versions"] = {1, 7, 0}; },
     [](Bench<KovaProtocol>& b) {
         std::vector<kova::HWCP_SENSOR_VERSION> v;
         return b.proto.querySensorVersions(v);
     },
     6, nullptr},
    {"router scan answered by an empty list gives 5",
     [](hubsim::Config& c) { c.failures.push_back(fail("empty-list@scan")); },
     [](Bench<KovaProtocol>& b) {
         std::list<HWCP_LISTITEM> routers;
         return b.proto.scanWifiRouters(routers);
     },
     5, nullptr},
    {"router scan without any list runs four 60000 ms windows and gives 3",
     [](hubsim::Config& c) { c.failures.push_back(fail("no-answer@scan")); },
     [](Bench<KovaProtocol>& b) {
         std::list<HWCP_LISTITEM> routers;
         return b.proto.scanWifiRouters(routers);
     },
     3,
     [](Bench<KovaProtocol>& b, int64_t t0) {
         EXPECT_EQ(b.received("scan"), 4u);
         // Four windows make 240000 ms. The 100 ms above that leaves room for the
         // acknowledgements, yet is far too little to hide a fifth window.
         EXPECT_GE(b.elapsedSince(t0), 4 * 60000);
         EXPECT_LT(b.elapsedSince(t0), 4 * 60000 + 100);
     }},
    {"sendCommandAwaitReady without the readiness notice gives 3",
     nullptr,
     [](Bench<KovaProtocol>& b) {
         const uint8_t mode = 6;
         // Destination 0: the hub answers but sends no readiness notice.
         return b.proto.sendCommandAwaitReady(0x20000026, &mode, 1, 0);
     },
     3, [](Bench<KovaProtocol>& b, int64_t) { EXPECT_EQ(b.link.writes(), 4u); }},
    {"sendCommandAwaitReady with the readiness notice gives 0",
     nullptr,
     [](Bench<KovaProtocol>& b) {
         const uint8_t mode = 6;
         return b.proto.sendCommandAwaitReady(0x20000026, &mode, 1, 5);
     },
     0, nullptr},
    {"sendCommandAwaitData answered (1,7) and then 0x04750000 gives 0",
     nullptr,
     [](Bench<KovaProtocol>& b) {
         const int32_t v = 1;
         return b.proto.sendCommandAwaitData(45, &v, sizeof v, 0);
     },
     0, nullptr},
    {"resetSensorStates answered (0,0,0) clears the map and gives 6",
     [](hubsim::Config& c) { c.answers["reset-states"] = {0, 0, 0}; },
     [](Bench<KovaProtocol>& b) {
         // Filled beforehand so that the clearing is visible: the map must end up empty although
         // the call reports 6 and not success.
         std::map<uint8_t, uint32_t> m{{1, 2}, {3, 4}};
         const int r = b.proto.resetSensorStates(m);
         EXPECT_TRUE(m.empty());
         return r;
     },
     6, nullptr},
    {"resetSensorStates answered (1,7,x) and 0x04740000 gives 0",
     nullptr,
     [](Bench<KovaProtocol>& b) {
         std::map<uint8_t, uint32_t> m{{1, 2}};
         const int r = b.proto.resetSensorStates(m);
         EXPECT_TRUE(m.empty());
         return r;
     },
     0, nullptr},
    {"a link that fails during a wait ends the exchange with 4",
     [](hubsim::Config& c) { c.failures.push_back(fail("disconnect@start-transmission")); },
     [](Bench<KovaProtocol>& b) { return b.proto.sendCommand(46, nullptr, 0, 0); }, 4,
     [](Bench<KovaProtocol>& b, int64_t) { EXPECT_EQ(b.link.writes(), 1u); }},
    {"a frame that cannot be built gives 4 at once",
     nullptr,
     [](Bench<KovaProtocol>& b) {
         // No colon in a split text: the generator builds no frame.
         return b.proto.sendCommand(23, "no-colon", 9, 0);
     },
     4, [](Bench<KovaProtocol>& b, int64_t) { EXPECT_EQ(b.link.writes(), 0u); }},
    {"sensor states fill the caller's map",
     nullptr,
     [](Bench<KovaProtocol>& b) {
         // Id 200 is not among the configured sensors. Its absence afterwards shows that the query
         // replaces the map's contents instead of merging into them.
         std::map<uint8_t, uint32_t> m{{200, 1}};
         const int r = b.proto.querySensorStates(m);
         EXPECT_EQ(m.size(), 17u);
         EXPECT_EQ(m.count(200), 0u);
         std::set<uint8_t> flagged;
         EXPECT_EQ(b.proto.querySensorsWithFlag(flagged), 0);
         EXPECT_EQ(flagged, (std::set<uint8_t>{3, 6, 9, 12, 15}));
         return r;
     },
     0, nullptr},
    {"hub identity by requestData",
     nullptr,
     [](Bench<KovaProtocol>& b) {
         // The ten bytes are one address byte, five letters and a four-byte number: 1 + 5 + 4 =
         // 10.
         uint8_t rec[10] = {};
         const int r = b.proto.readHubIdentity(0xC0, rec);
         EXPECT_EQ(rec[0], 0xC0);
         EXPECT_EQ(std::string(reinterpret_cast<const char*>(rec + 1), 5), "VXHUB");
         uint32_t number = 0;
         // The number starts at offset 6, which need not be aligned for a uint32_t, so it is
         // copied out rather than read through a cast pointer.
         std::memcpy(&number, rec + 6, 4);
         EXPECT_EQ(number, 100001u);
         return r;
     },
     0, nullptr},
    {"firmware key: 16 bytes, the hub's own bytes where the fill does not apply",
     nullptr,
     [](Bench<KovaProtocol>& b) {
         std::string key;
         const int r = b.proto.readFirmwareKey(key);
         EXPECT_EQ(key.size(), 16u);
         const auto issued = b.hub.issuedKeys();
         EXPECT_EQ(issued.size(), 1u);
         // Compares indexes 1, 3, 5 and 7 to 15, twelve bytes in all, and passes over 0, 2, 4 and
         // 6. The EXPECTs above do not stop the row, so the loop condition itself keeps a short
         // key or an empty issued list from being read out of bounds.
         for (size_t i = 0; i < key.size() && i < 16 && !issued.empty(); ++i)
             if (i > 6 || i % 2 == 1) {
                 EXPECT_EQ(uint8_t(key[i]), issued[0][i]) << i;
             }
         return r;
     },
     0, nullptr},
    {"sensor mode: readiness exchange to the sensor, then the same to the hub",
     nullptr,
     [](Bench<KovaProtocol>& b) { return b.proto.sendSensorMode(5, 6); }, 0,
     [](Bench<KovaProtocol>& b, int64_t) { EXPECT_EQ(b.received("sensor-mode"), 2u); }},
    {"serial query with the start flag gives the frequency and starts streaming",
     nullptr,
     [](Bench<KovaProtocol>& b) {
         std::vector<KovaSerialItem> items;
         uint32_t freq = 0;
         const int r = b.proto.querySensorSerials(1, items, &freq);
         EXPECT_EQ(items.size(), 17u);
         EXPECT_EQ(freq, 120u);
         EXPECT_TRUE(b.proto.isStreaming());
         std::vector<KovaSerialItem> plain;
         // Asked while streaming is already on. The frequency pointer may be null here, and the
         // full list must still arrive among the motion frames.
         EXPECT_EQ(b.proto.querySensorSerials(0, plain, nullptr), 0);
         EXPECT_EQ(plain.size(), 17u);
         return r;
     },
     0, nullptr},
    {"router scan lists the routers",
     [](hubsim::Config& c) { c.longRouterList = true; },
     [](Bench<KovaProtocol>& b) {
         std::list<HWCP_LISTITEM> routers;
         const int r = b.proto.scanWifiRouters(routers);
         EXPECT_EQ(routers.size(), 2u);
         if (!routers.empty()) {
             const HWCP_LISTITEM first = routers.front();
             // Copies in plain ints, because EXPECT_EQ takes its arguments by reference and would
             // otherwise bind to the fields of the record itself.
             const int value = first.value, strength = first.signedValue, fourth = first.fourth;
             EXPECT_STREQ(first.name, "VexoLab");
             EXPECT_EQ(value, 6);
             EXPECT_EQ(strength, -48);
             EXPECT_EQ(fourth, 1);
         }
         return r;
     },
     0, nullptr},
};

} // namespace

// A fresh hub, link and protocol per row keep failures, sequence numbers and elapsed time from
// leaking into the next row. EXPECT lets the remaining rows run after a mismatch.
TEST(KovaExchanges, Table)
{
    for (const auto& row : kKovaRows) {
        SCOPED_TRACE(row.name);
        hubsim::Config cfg = kovaConfig();
        if (row.setup)
            row.setup(cfg);
        Bench<KovaProtocol> b(cfg);
        const int64_t t0 = b.clock.nowMs();
        EXPECT_EQ(row.run(b), row.expected);
        if (row.check)
            row.check(b, t0);
    }
}

TEST(KovaExchanges, StartStreamingDeliversEverything)
{
    Bench<KovaProtocol> b(kovaConfig());
    KovaStartInfo info;
    // A failed start would leave info unfilled, so the test ends here instead of reporting a
    // string of errors that follow from it. The size checks below are ASSERTs for the same reason:
    // they guard the indexes 0 and 16.
    ASSERT_EQ(b.proto.startStreaming(0, info), 0);
    EXPECT_TRUE(b.proto.isStreaming());
    EXPECT_EQ(info.dataFrequency, 120u);
    ASSERT_EQ(info.serials.size(), 17u);
    const KovaSerialItem s0 = info.serials[0];
    const uint32_t number = s0.number;
    EXPECT_EQ(int(s0.sensorId), 1);
    EXPECT_EQ(std::string(s0.letters, 3), "KVS");
    EXPECT_EQ(number, 200001u);
    ASSERT_EQ(info.versions.size(), 17u);
    EXPECT_EQ(int(info.versions[16].sensorId), 17);
    EXPECT_EQ(info.hubVersions[0], 0xC0);
    kova::HWCP_FIRMWARE_VERSION hv;
    // Byte 0 of the record is the hub's address byte, so the version structure starts one byte in.
    // It is copied to avoid an unaligned read.
    std::memcpy(&hv, info.hubVersions + 1, sizeof hv);
    const int f0 = hv.application.field[0], f1 = hv.application.field[1], f2 = hv.application.field[2],
              f3 = hv.application.field[3];
    EXPECT_EQ(f0, 1);
    EXPECT_EQ(f1, 0);
    EXPECT_EQ(f2, 2);
    EXPECT_EQ(f3, 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(info.hubIdentity + 1), 5), "VXHUB");

    // Streaming now: motion frames reach the delegate in order.
    const int64_t t0 = b.clock.nowMs();
    // Nothing else in the loop is meant to pass time: the waits of up to 5 ms move the virtual
    // clock on, and whatever has arrived is dispatched before the next wait.
    while (b.clock.nowMs() - t0 < 1000)
        if (b.link.waitForReadyRead(5))
            b.proto.readAndDispatch();
    // A full second would give 17 * 60 = 1020 frames. The bound of 935 allows for frames not yet
    // due or read at either end of the second.
    EXPECT_GE(b.motion.frames.size(), 17u * 55);  // a second of 60 frames per sensor
    expectInOrder(b.motion.frames);

    // Command 47 ends the streaming, and the protocol's own flag must follow the successful
    // exchange.
    EXPECT_EQ(b.proto.sendFixedCommand(47), 0);
    EXPECT_FALSE(b.proto.isStreaming());
}

TEST(KovaExchanges, MotionDuringAnExchangeReachesTheDelegateInOrder)
{
    hubsim::Config cfg = kovaConfig();
    // 300 ms is shorter than the 500 ms answer wait, so the exchange succeeds on its first attempt
    // and motion frames have time to arrive inside it.
    cfg.failures.push_back(fail("delay=300@start-transmission"));
    Bench<KovaProtocol> b(cfg);
    KovaStartInfo info;
    ASSERT_EQ(b.proto.startStreaming(0, info), 0);
    // Dispatches what is already waiting, so that the count taken next is a clean base for the
    // frames that arrive during the command.
    b.proto.readAndDispatch();
    const size_t before = b.motion.frames.size();
    EXPECT_EQ(b.proto.sendCommand(46, nullptr, 0, 0), 0);
    // 300 ms at 60 frames a second is 18 frames per sensor, or 306 in all; 255 are required, which
    // leaves three per sensor for the edges.
    EXPECT_GE(b.motion.frames.size() - before, 17u * 15);  // 300 ms at 60 frames per sensor
    expectInOrder(b.motion.frames);

    // Decoding on without a production delegate: frames are dropped.
    b.proto.setMotionDecoding(true);
    const size_t seen = b.motion.frames.size();
    EXPECT_EQ(b.proto.sendCommand(46, nullptr, 0, 0), 0);
    b.proto.readAndDispatch();
    EXPECT_EQ(b.motion.frames.size(), seen);

    // Delivery off: frames are dropped unseen.
    b.proto.setMotionDecoding(false);
    // Decoding is switched back off first. Otherwise the unchanged count would prove nothing about
    // delivery, since decoding alone already keeps frames from the raw delegate.
    b.proto.setMotionDelivery(false);
    EXPECT_EQ(b.proto.sendCommand(46, nullptr, 0, 0), 0);
    EXPECT_EQ(b.motion.frames.size(), seen);
}

// With decoding on and a production delegate set, frames take the decoded path instead of the raw
// one, not in addition to it.
TEST(KovaExchanges, DecodedMotionGoesToTheProductionDelegate)
{
    struct Production : Protocol::IProductionDelegate {
        void onCompassSample(MsgCodec*, uint8_t, uint16_t, uint16_t, uint16_t) override {}
        void onSensorPosture(MsgCodec*, const HWCP_MOTIONRECORD& r) override { ids.push_back(r.sensorId); }
        std::vector<uint8_t> ids;
    } production;
    Bench<KovaProtocol> b(kovaConfig());
    KovaStartInfo info;
    ASSERT_EQ(b.proto.startStreaming(0, info), 0);
    b.proto.setProductionDelegate(&production);
    b.proto.setMotionDecoding(true);
    // Taken after the switch to decoding and before the next dispatch, so a single raw frame
    // delivered from here on would show.
    const size_t raw = b.motion.frames.size();
    b.link.waitForReadyRead(100);
    b.proto.readAndDispatch();
    EXPECT_FALSE(production.ids.empty());
    EXPECT_EQ(b.motion.frames.size(), raw);
}

TEST(KovaExchanges, HubErrorReportReachesTheDelegate)
{
    hubsim::Config cfg = kovaConfig();
    cfg.failures.push_back(fail("error-report=0x0205"));
    Bench<KovaProtocol> b(cfg);
    KovaStartInfo info;
    ASSERT_EQ(b.proto.startStreaming(0, info), 0);
    b.link.waitForReadyRead(50);
    b.proto.readAndDispatch();
    ASSERT_EQ(b.errors.codes.size(), 1u);
    // The configured 0x0205 arrives with the notice's 0x31 byte on top: 0x31 << 16 | 0x02 << 8 |
    // 0x05 = 0x310205.
    EXPECT_EQ(b.errors.codes[0], 0x310205u);

    // Byte 8 = 0x30: not an error report.
    const uint8_t other[6] = {0, 0, 0, 0x30, 2, 5};
    b.link.inject(hubsim::wire::replyFrame(6, 9, 0xC0, 0xA0, other));
    b.proto.readAndDispatch();
    EXPECT_EQ(b.errors.codes.size(), 1u);
}

TEST(KovaExchanges, RouterAndHostTexts)
{
    hubsim::Config cfg = kovaConfig();
    // Differs from the password set further down, so the later comparison cannot pass on the
    // configured value.
    cfg.routerPassword = "pa55word";
    Bench<KovaProtocol> b(cfg);
    EXPECT_EQ(b.proto.setHostAddress(NetAddress("10.1.2.3", 7009)), 0);
    std::string host;
    int32_t port = 0;
    EXPECT_EQ(b.proto.readHostAddress(host, port), 0);
    EXPECT_EQ(host, "10.1.2.3");
    EXPECT_EQ(port, 7009);

    EXPECT_EQ(b.proto.setWifiRouter("Studio", "s3cret"), 0);
    std::string name, password;
    EXPECT_EQ(b.proto.readWifiRouter(name, password), 0);
    EXPECT_EQ(name, "Studio");
    EXPECT_EQ(password, "s3cret");
    // The frame that carried the password is wiped once the exchange is over.
    size_t len = 0;
    const uint8_t* last = b.proto.codec().lastCommand(&len);
    // The string below is built from this pointer, so a null one has to end the test here.
    ASSERT_NE(last, nullptr);
    const std::string wire(reinterpret_cast<const char*>(last), len);
    EXPECT_EQ(wire.find("s3cret"), std::string::npos);
}

// Here 6 comes with a complete list, unlike the Kova rows, where 6 means no items. The list
// replaces the 99 that was there, and second keeps its -1.
TEST(LegacyExchanges, QuerySensorIdsWithTheList)
{
    Bench<LegacyProtocol> b(legacyConfig());
    std::vector<uint8_t> ids{99};
    int second = -1;
    EXPECT_EQ(b.proto.querySensorIds(ids, second), 6);
    EXPECT_EQ(ids, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(second, -1);
}

// With the changed answer the number goes into second and ids is left alone. A silent hub also
// gives 3, as the stop test shows, so the check of second is what proves that an answer was read.
TEST(LegacyExchanges, QuerySensorIdsWithASecondAnswer)
{
    hubsim::Config cfg = legacyConfig();
    cfg.answers["query"] = {1, 1, 0};
    Bench<LegacyProtocol> b(cfg);
    std::vector<uint8_t> ids{99};
    int second = -1;
    EXPECT_EQ(b.proto.querySensorIds(ids, second), 3);
    EXPECT_EQ(second, 6);
    EXPECT_EQ(ids, (std::vector<uint8_t>{99}));
}

TEST(LegacyExchanges, CollectActiveSensors)
{
    Bench<LegacyProtocol> b(legacyConfig());
    // The sensors must be started before they can be collected; the next test shows what happens
    // on a link where this command was not sent.
    EXPECT_EQ(b.proto.sendFixedCommand2(), 0);
    std::list<uint8_t> ids;
    EXPECT_EQ(b.proto.collectActiveSensors(ids), 0);
    EXPECT_EQ(ids, (std::list<uint8_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(b.proto.sendFixedCommand12(), 0);
    EXPECT_EQ(b.proto.sendFixedCommand0(), 0);
}

TEST(LegacyExchanges, CollectOnASilentLinkGivesUpAfterOneSecond)
{
    Bench<LegacyProtocol> b(legacyConfig());
    std::list<uint8_t> ids{7};
    const int64_t t0 = b.clock.nowMs();
    EXPECT_EQ(b.proto.collectActiveSensors(ids), 3);
    // Exact because the wait runs on the virtual clock. The 7 put into the list beforehand must be
    // gone even though nothing was collected.
    EXPECT_EQ(b.elapsedSince(t0), 1000);
    EXPECT_TRUE(ids.empty());
}

// A hub that acknowledges and never answers, stopped 300 ms into the exchange: the wait
// under way and the exchanges after it share the stop's grace; nothing is written again.
TEST(LegacyExchanges, StopEndsTheWaitsOfASilentHub)
{
    hubsim::Config cfg = legacyConfig();
    cfg.failures.push_back(fail("no-answer@query"));
    cfg.failures.push_back(fail("no-answer@stop"));
    Bench<LegacyProtocol> b(cfg);
    const int64_t t0 = b.clock.nowMs();
    // Becomes true once 300 ms have passed and stays true, since the clock does not run back.
    // Later calls in this test therefore begin with the stop already in force.
    b.proto.setStopCheck([&] { return b.clock.nowMs() - t0 >= 300; });
    std::vector<uint8_t> ids;
    int second = -1;
    EXPECT_EQ(b.proto.querySensorIds(ids, second), 3);
    const int64_t ended = b.elapsedSince(t0);
    EXPECT_GE(ended, 300 + Protocol::kStopGraceMs);
    // The stop is noticed between wait slices, so it can be seen up to one slice late, and the
    // grace then runs from there. The lower bound shows that the grace is really granted.
    EXPECT_LE(ended, 300 + Protocol::kWaitSliceMs + Protocol::kStopGraceMs);
    EXPECT_EQ(b.received("query"), 1u);
    // The stop command after it is still written once, and waits no more.
    const int64_t t1 = b.clock.nowMs();
    // The query has used up the grace, so this exchange gets no waiting time of its own. It still
    // writes its frame, because the hub should be told to stop even when nobody waits for the
    // reply.
    EXPECT_EQ(b.proto.sendFixedCommand12(), 3);
    EXPECT_EQ(b.elapsedSince(t1), 0);
    EXPECT_EQ(b.received("stop"), 1u);
    std::list<uint8_t> seen;
    EXPECT_EQ(b.proto.collectActiveSensors(seen), 3);
    EXPECT_EQ(b.elapsedSince(t1), 0);
}

TEST(KovaExchanges, StopEndsTheWaitsOfASilentHub)
{
    hubsim::Config cfg = kovaConfig();
    cfg.failures.push_back(fail("no-answer@start-transmission"));
    Bench<KovaProtocol> b(cfg);
    const int64_t t0 = b.clock.nowMs();
    b.proto.setStopCheck([&] { return b.clock.nowMs() - t0 >= 300; });
    // Without the stop the same failure takes four writes and 2004 ms, as the first table row
    // shows. Here one write and the shortened wait must be all.
    EXPECT_EQ(b.proto.sendCommand(46, nullptr, 0, 0), 3);
    EXPECT_LE(b.elapsedSince(t0), 300 + Protocol::kWaitSliceMs + Protocol::kStopGraceMs);
    EXPECT_EQ(b.received("start-transmission"), 1u);
    // A pause of a paced task ends with the stop as well.
    const int64_t t1 = b.clock.nowMs();
    EXPECT_FALSE(b.proto.pause(2000));
    EXPECT_EQ(b.elapsedSince(t1), 0);
}

// A router scan the caller cancels ends within a wait slice wherever it waits, writes its
// frame once, and leaves the next scan its full windows.
TEST(KovaExchanges, CancelEndsARouterScanWhereverItWaits)
{
    const struct {
        const char* name;
        const char* failure;
        bool streaming;
    } cases[] = {
        {"waiting for the list", "no-answer@scan", false},
        {"waiting for the list while motion streams", "no-answer@scan", true},
        {"waiting for the acknowledgement", "no-ack@scan", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        hubsim::Config cfg = kovaConfig();
        cfg.failures.push_back(fail(c.failure));
        Bench<KovaProtocol> b(cfg);
        // Started on the hub directly rather than by a command, so that the write count below
        // holds the scan's frame alone.
        if (c.streaming)
            b.hub.startStreamingAt(b.clock.nowMs());
        const int64_t t0 = b.clock.nowMs();
        std::list<HWCP_LISTITEM> routers;
        EXPECT_EQ(
            b.proto.scanWifiRouters(routers, [&] { return b.clock.nowMs() - t0 >= 700; }), int(Protocol::Cancelled));
        // Only one slice is allowed beyond the 700 ms. Unlike the stop, a cancel has no grace
        // added.
        EXPECT_LE(b.elapsedSince(t0), 700 + Protocol::kWaitSliceMs);
        EXPECT_EQ(b.link.writes(), 1u);
        EXPECT_TRUE(routers.empty());
        EXPECT_FALSE(b.proto.stopping()) << "the cancel ends with the scan";
        if (c.streaming) {
            EXPECT_GT(b.motion.frames.size(), 0u) << "motion went on during the scan";
        }

        // The next scan, not cancelled, is answered once the hub answers again.
        b.hub.removeAllFailures();
        // Uses the same protocol object without a cancel function. A cancel left over from the
        // first scan would end this one early.
        EXPECT_EQ(b.proto.scanWifiRouters(routers), int(Protocol::Success));
        EXPECT_EQ(routers.size(), 2u);
    }
}

TEST(KovaExchanges, NoisyLinkIsSkippedAndCounted)
{
    hubsim::Config cfg = kovaConfig();
    cfg.failures.push_back(fail("garbage=30"));
    cfg.failures.push_back(fail("bad-crc=10"));
    cfg.failures.push_back(fail("loss=10"));
    Bench<KovaProtocol> b(cfg);
    KovaStartInfo info;
    // The start consists of exchanges too, so they must get through the noise before any motion is
    // counted.
    ASSERT_EQ(b.proto.startStreaming(0, info), 0);
    EXPECT_EQ(b.proto.sendCommand(46, nullptr, 0, 0), 0);
    const int64_t t0 = b.clock.nowMs();
    while (b.clock.nowMs() - t0 < 2000)
        if (b.link.waitForReadyRead(5))
            b.proto.readAndDispatch();
    EXPECT_GT(b.proto.codec().noiseBytes(), 0u);
    EXPECT_GT(b.proto.codec().badFrames(), 0u);
    // Covers the frames since the Bench was built, including those that arrived during the start
    // and the command, because the hub's sent counts cover the whole run as well.
    std::map<uint8_t, uint64_t> got;
    for (const auto& f : b.motion.frames)
        ++got[f[3]];
    // A sensor without frames gets 0 from the map and fails if the hub sent any. Equality means
    // that skipping garbage cost no intact frame and delivered none twice.
    for (const auto& [id, c] : b.hub.sensorCounts())
        EXPECT_EQ(got[id], c.sent) << int(id);
}

// Motion frames and the notices between them reach their delegates in the order of the
// stream, a frame cut between two reads included, and a delegate's countMotionFrame()
// counts the frame it was handed.
TEST(KovaExchanges, MotionAndNoticesKeepTheStreamOrder)
{
    // One object serves both interfaces and writes to one list. Two separate logs would show the
    // order within motion and within notices, but not between them.
    struct Log : Protocol::IMotionDataDelegate, Protocol::IDelegate {
        void onMotionData(MsgCodec* codec, const uint8_t* frame, size_t len) override
        {
            ASSERT_EQ(len, 37u);
            // Called without arguments, so the codec has to know which frame it is handing out at
            // that moment. Counting a whole batch before or after delivery would break the totals
            // checked at the end.
            codec->countMotionFrame();
            seen.push_back("motion " + std::to_string(frame[2]));
        }
        void onHubErrorReport(uint32_t code) override { seen.push_back("error " + std::to_string(code)); }
        std::vector<std::string> seen;
    } log;
    Bench<KovaProtocol> b(kovaConfig());
    b.proto.setMotionDataDelegate(&log);
    b.proto.setDelegate(&log);
    uint8_t packed[31] = {};
    std::vector<uint8_t> bytes;
    auto add = [&bytes](const std::vector<uint8_t>& f) { bytes.insert(bytes.end(), f.begin(), f.end()); };
    add(hubsim::wire::motionFrame(1, 3, packed));
    add(hubsim::wire::motionFrame(2, 3, packed));
    const uint8_t report[6] = {0, 0, 0, 0x31, 2, 5};
    add(hubsim::wire::replyFrame(6, 9, 0xC0, 0xA0, report));
    add(hubsim::wire::motionFrame(5, 3, packed));  // two lost before it
    add(hubsim::wire::motionFrame(6, 3, packed));
    add(hubsim::wire::motionFrame(7, 3, packed));
    // 74 + 13 + 37 + 20 = 144 bytes: two motion frames, the notice, the frame of sequence 5 and 20
    // of the 37 bytes of the next. The first dispatch must keep that piece until the other 17
    // bytes arrive.
    const size_t cut = 37 * 2 + 13 + 37 + 20;  // inside the frame of sequence 6
    b.link.inject(std::vector<uint8_t>(bytes.begin(), bytes.begin() + cut));
    b.proto.readAndDispatch();
    b.link.inject(std::vector<uint8_t>(bytes.begin() + cut, bytes.end()));
    b.proto.readAndDispatch();
    const std::vector<std::string> want = {
        "motion 1", "motion 2", "error " + std::to_string(0x310205), "motion 5", "motion 6", "motion 7"};
    EXPECT_EQ(log.seen, want);
    // Sequences 1, 2, 5, 6 and 7 were received. The jump from 2 to 5 means that 3 and 4 were lost,
    // hence the 2 below.
    EXPECT_EQ(b.proto.codec().receivedCount(3), 5u);
    EXPECT_EQ(b.proto.codec().lostCount(3), 2u);
}
