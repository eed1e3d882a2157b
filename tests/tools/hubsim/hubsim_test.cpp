// The hub simulator on its own: failure texts, command recognition, the command log,
// counters, and its pseudo-terminal side. Frames are checked with the test-side reader.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <thread>

#include "tools/hubsim/hub.h"
#include "tools/hubsim/ptylink.h"
#include "tools/hubsim/wire/framewriter.h"
#include "tools/hubsim/wire/hubframes.h"
#include "tools/performer/performer.h"

using namespace hubsim;
using hubsim::wire::Bytes;

namespace {

// A command frame as a host builds it: type 1, bytes 5-10 given.
Bytes command(uint8_t seq, std::initializer_list<uint8_t> b5to10, uint8_t dst = 0xC0)
{
    // The destination comes before the given bytes and so sits at frame byte 4. With six bytes
    // given, the frame is 13 long, the size the recognition tests pass as a number.
    Bytes body(1 + b5to10.size());
    body[0] = dst;
    std::copy(b5to10.begin(), b5to10.end(), body.begin() + 1);
    return wire::fixedFrame(1, seq, 0xA0, body);
}

// A type-10 command with a payload from offset 7 (length at byte 6).
Bytes command10(uint8_t seq, uint8_t subtype, const std::string& payload)
{
    // Nine bytes surround the payload: seven of header and two that are left for seal() to fill.
    // The length is a single byte, so a payload may hold at most 246 bytes; the six bytes of a
    // name, a zero and a password such as Lab and pw give a length of 15.
    Bytes f(payload.size() + 9, 0);
    const uint8_t head[7] = {0xFD, 0x0A, seq, 0xA0, 0xC0, subtype, uint8_t(payload.size() + 9)};
    std::copy(head, head + 7, f.begin());
    std::copy(payload.begin(), payload.end(), f.begin() + 7);
    wire::seal(f);
    return f;
}

struct Frame {
    uint32_t id;
    Bytes bytes;
};

// Resynchronises byte by byte, which the tests with injected garbage and damaged checksums depend
// on: whatever isn't a valid frame is passed over, and the next good one is still found. An
// incomplete frame at the end is left out too, so a growing buffer can be parsed again later.
std::vector<Frame> frames(const Bytes& stream)
{
    std::vector<Frame> out;
    for (size_t at = 0; at < stream.size();) {
        size_t len = 0;
        if (wire::isValidFrameAt(stream.data(), stream.size(), at, &len)) {
            out.push_back({wire::messageId(stream.data() + at, len), Bytes(stream.begin() + long(at),
                                                                          stream.begin() + long(at + len))});
            at += len;
        } else {
            ++at;
        }
    }
    return out;
}

Config kova()
{
    Config c;
    c.sensors = makeSensors("1-3");
    return c;
}

// Polls the hub once per millisecond, both ends included, and joins what it hands out. Time must
// not run backwards between calls. Tests also use it only to advance the hub, ignoring the bytes,
// which are then gone.
Bytes runFor(Hub& hub, int64_t from, int64_t to)
{
    Bytes out;
    for (int64_t t = from; t <= to; ++t)
        hub.takeDue(t, out);
    return out;
}

} // namespace

TEST(HubsimFailures, ParseTable)
{
    struct Case {
        const char* text;
        bool ok;
        Failure::Kind kind;
        int value;
        const char* command;
        // Stays 0 for rows whose text names no sensor.
        int sensor = 0;
    };
    // The number after a colon limits a failure to one sensor and must be 1 to 255; loss and
    // bad-crc take it, delay does not. A name after @ limits it to a command and may not be empty.
    // An error report without a value gets 0x0205, and no-ack refuses a value altogether.
    const Case cases[] = {
        {"no-ack", true, Failure::NoAck, 0, ""},
        {"loss=50:7", true, Failure::Loss, 50, "", 7},
        {"bad-crc=3:255", true, Failure::BadCrc, 3, "", 255},
        {"loss=50:0", false, Failure::Loss, 0, ""},
        {"loss=50:256", false, Failure::Loss, 0, ""},
        {"loss=50:", false, Failure::Loss, 0, ""},
        {"loss=50:x", false, Failure::Loss, 0, ""},
        {"delay=5:7", false, Failure::Delay, 0, ""},
        {"first-no-ack@start", true, Failure::FirstNoAck, 0, "start"},
        {"delay=250", true, Failure::Delay, 250, ""},
        {"loss=5", true, Failure::Loss, 5, ""},
        {"garbage=20", true, Failure::Garbage, 20, ""},
        {"bad-crc=3", true, Failure::BadCrc, 3, ""},
        {"duplicate=1", true, Failure::Duplicate, 1, ""},
        {"error-report", true, Failure::ErrorReport, 0x0205, ""},
        {"notice@hub-versions", true, Failure::Notice, 0, "hub-versions"},
        {"stall", true, Failure::Stall, 0, ""},
        {"disconnect@scan", true, Failure::Disconnect, 0, "scan"},
        {"loss", false, Failure::Loss, 0, ""},
        {"loss=x", false, Failure::Loss, 0, ""},
        {"no-ack=3", false, Failure::NoAck, 0, ""},
        {"no-ack@", false, Failure::NoAck, 0, ""},
        {"explode", false, Failure::NoAck, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // A fresh value for each row keeps the fields of an earlier text from satisfying the
        // checks of a later one.
        Failure f{};
        ASSERT_EQ(parseFailure(c.text, f), c.ok);
        if (!c.ok)
            continue;
        EXPECT_EQ(f.kind, c.kind);
        EXPECT_EQ(f.value, c.value);
        EXPECT_EQ(f.command, c.command);
        EXPECT_EQ(f.sensor, c.sensor);
    }
}

TEST(HubsimCommands, RecognisedByFrameBytes)
{
    EXPECT_EQ(Hub::commandName(Family::Kova, command(0, {1, 3, 0x0D, 0, 0, 0}).data(), 13), "start");
    // Serial query with the start flag still the same command.
    EXPECT_EQ(Hub::commandName(Family::Kova, command(0, {1, 3, 7, 2, 0, 0}).data(), 13), "serials");
    EXPECT_EQ(Hub::commandName(Family::Kova, command(0, {2, 0x30, 0, 0, 0, 0}).data(), 13), "scan");
    // The bytes 1, 3, 7 mean serials to one family and stop to the other, so a name can't be found
    // without the family.
    EXPECT_EQ(Hub::commandName(Family::Legacy, command(0, {1, 3, 7, 0, 0, 0}).data(), 13), "stop");
    EXPECT_EQ(Hub::commandName(Family::Legacy, command(0, {1, 0, 3, 1, 0, 0}).data(), 13), "start");
    // The length is given because the text has a zero byte between name and password; without it
    // the string would end after Lab.
    const Bytes set = command10(0, 0x18, std::string("Lab\0pw", 6));
    EXPECT_EQ(Hub::commandName(Family::Kova, set.data(), set.size()), "set-router");
}

TEST(HubsimAnswers, BasicCommandGetsAckThenAnswer)
{
    Hub hub(kova());
    const Bytes cmd = command(5, {1, 2, 0, 0, 0, 0});
    hub.receive(cmd.data(), cmd.size(), 100);
    // The first reply is due one millisecond after the command arrived at 100.
    EXPECT_EQ(hub.nextEventMs(), 101);
    const auto got = frames(runFor(hub, 100, 110));
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].id, 0x02000000u);
    // The acknowledgement repeats the command's sequence number in byte 2, and byte 10 is its
    // result.
    EXPECT_EQ(got[0].bytes[2], 5);
    EXPECT_EQ(got[0].bytes[10], 0);
    EXPECT_EQ(got[1].id, 0x03000000u);
    EXPECT_EQ(hub.commandCounts().at("stop-transmission").received, 1u);
}

// Zeroing sends stop-transmission, then start-transmission: the motion stops and comes back.
TEST(HubsimAnswers, StartTransmissionResumesTheMotionThatAStopEnded)
{
    Hub hub(kova());
    // Motion must be running before the stop is sent, or the later resume would prove nothing; the
    // assertion on streaming guards that.
    const Bytes start = command(1, {1, 3, 0x0D, 0, 1, 0});
    hub.receive(start.data(), start.size(), 0);
    runFor(hub, 0, 500);
    ASSERT_TRUE(hub.streaming());
    const Bytes stop = command(2, {1, 2, 0, 0, 0, 0});
    hub.receive(stop.data(), stop.size(), 500);
    runFor(hub, 500, 600);
    EXPECT_FALSE(hub.streaming());
    const Bytes resume = command(3, {1, 2, 1, 0, 0, 0});
    // The resume comes two seconds after the stop. The following second should bring 60 frames
    // from each of three sensors, 180 in all, and the margin of 6 allows for the edges of the
    // window.
    hub.receive(resume.data(), resume.size(), 2600);
    size_t motion = 0;
    for (const auto& f : frames(runFor(hub, 2600, 3600)))
        motion += f.id == 0x09000000u;
    EXPECT_TRUE(hub.streaming());
    EXPECT_NEAR(double(motion), 3 * 60, 6);
}

TEST(HubsimAnswers, StartSendsItsFourMessagesThenStreams)
{
    Hub hub(kova());
    const Bytes cmd = command(9, {1, 3, 0x0D, 0, 1, 0});
    hub.receive(cmd.data(), cmd.size(), 0);
    const auto got = frames(runFor(hub, 0, 1000));
    std::vector<uint32_t> ids;
    size_t motion = 0;
    // Motion frames are counted apart because their number depends on timing, while the other
    // messages must match the expected list exactly and in order.
    for (const auto& f : got) {
        if (f.id == 0x09000000u)
            ++motion;
        else
            ids.push_back(f.id);
    }
    EXPECT_EQ(ids, (std::vector<uint32_t>{0x02000000u, 0x03000000u, 0x047C0000u, 0x04010000u, 0x04150000u,
                                          0x0471C000u}));
    EXPECT_TRUE(hub.streaming());
    // 120 samples per second, two per frame, for about a second; three sensors.
    EXPECT_NEAR(double(motion), 3 * 60, 6);
    // With no failure configured, not one motion frame may be recorded as dropped.
    for (const auto& [id, c] : hub.sensorCounts())
        EXPECT_EQ(c.dropped, 0u) << int(id);
}

TEST(HubsimAnswers, LossDuplicateAndBadCrcAreCounted)
{
    Config c = kova();
    // All four failures are active together, so the counters have to stay right when several act
    // on the same stream.
    for (const char* t : {"loss=10", "duplicate=5", "bad-crc=5", "garbage=10"}) {
        Failure f{};
        ASSERT_TRUE(parseFailure(t, f));
        c.failures.push_back(f);
    }
    Hub hub(c);
    const Bytes cmd = command(0, {1, 3, 0x0D, 0, 0, 0});
    hub.receive(cmd.data(), cmd.size(), 0);
    // Five seconds bring roughly 300 motion frames per sensor, enough for rates of a few percent
    // to show in each counter below.
    const Bytes stream = runFor(hub, 0, 5000);
    std::map<uint8_t, uint64_t> motion;
    // Damaged frames fail the reader's check and never reach this count, which is why it can be
    // compared with the sent counter alone.
    for (const auto& f : frames(stream))
        if (f.id == 0x09000000u)
            ++motion[f.bytes[3]];
    for (const auto& [id, sc] : hub.sensorCounts()) {
        SCOPED_TRACE(int(id));
        EXPECT_GT(sc.dropped, 0u);
        EXPECT_GT(sc.corrupted, 0u);
        EXPECT_GT(sc.duplicated, 0u);
        // Valid frames on the wire are exactly those counted as sent (duplicates included).
        EXPECT_EQ(motion[id], sc.sent);
        // Frames missing in a row leave a single gap, so there can be fewer gaps than missing
        // frames but not more.
        EXPECT_LE(sc.gapsBetweenSent, sc.dropped + sc.corrupted);
    }
}

TEST(HubsimAnswers, ASensorsLossTouchesOnlyThatSensor)
{
    Config c = kova();
    Failure f{};
    ASSERT_TRUE(parseFailure("loss=50:3", f));
    c.failures.push_back(f);
    Hub hub(c);
    const Bytes cmd = command(0, {1, 3, 0x0D, 0, 0, 0});
    hub.receive(cmd.data(), cmd.size(), 0);
    runFor(hub, 0, 5000);
    for (const auto& [id, sc] : hub.sensorCounts()) {
        SCOPED_TRACE(int(id));
        if (id == 3) {
            // The share is taken over all frames the sensor would have sent. With about 300 of
            // them, a true rate of one half stays well inside the margin of 0.1.
            EXPECT_NEAR(double(sc.dropped) / double(sc.dropped + sc.sent), 0.5, 0.1);
        } else {
            EXPECT_EQ(sc.dropped, 0u);
            EXPECT_GT(sc.sent, 0u);
        }
    }
}

TEST(HubsimAnswers, StallReadsButNeverAnswers)
{
    Config c = kova();
    Failure f{};
    ASSERT_TRUE(parseFailure("stall", f));
    c.failures.push_back(f);
    Hub hub(c);
    const Bytes cmd = command(0, {1, 2, 1, 0, 0, 0});
    hub.receive(cmd.data(), cmd.size(), 0);
    EXPECT_TRUE(runFor(hub, 0, 1000).empty());
    // The command is still read, recognised and counted; only the replies are withheld.
    EXPECT_EQ(hub.commandCounts().at("start-transmission").received, 1u);
    // The largest value means that nothing is scheduled, so a caller waiting for the next event
    // has no time to wake at.
    EXPECT_EQ(hub.nextEventMs(), INT64_MAX);
}

TEST(HubsimAnswers, BrokenCommandFramesAreRejected)
{
    Hub hub(kova());
    Bytes cmd = command(0, {1, 2, 1, 0, 0, 0});
    // Byte 11 is the checksum of a 13-byte frame, so one flipped bit leaves the command intact but
    // makes the frame invalid.
    cmd[11] ^= 1;
    hub.receive(cmd.data(), cmd.size(), 0);
    EXPECT_EQ(hub.framesRejected(), 1u);
    EXPECT_TRUE(runFor(hub, 0, 100).empty());
}

TEST(HubsimLog, RouterPasswordIsMasked)
{
    Hub hub(kova());
    std::vector<std::string> lines;
    hub.setLogger([&](const std::string& l) { lines.push_back(l); });
    // The explicit length 15 carries the six letters of the name, the zero separator and the eight
    // of the password past the end a plain C string would have.
    const Bytes set = command10(3, 0x18, std::string("Studio\0hunter22", 15));
    hub.receive(set.data(), set.size(), 0);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("set-router"), std::string::npos);
    EXPECT_NE(lines[0].find("Studio"), std::string::npos);
    EXPECT_EQ(lines[0].find("hunter22"), std::string::npos);
    EXPECT_NE(lines[0].find("****"), std::string::npos);
    // The hub now reports the new router through its router record.
    const Bytes read = command(4, {2, 0x18, 0, 0, 0, 0});
    hub.receive(read.data(), read.size(), 10);
    const auto got = frames(runFor(hub, 0, 50));
    ASSERT_FALSE(got.empty());
    // The acknowledgement comes first, so the router record is taken from the end. Its payload
    // from byte 7 holds the password in clear: masking applies to the log, not to what the hub
    // stores and reports.
    EXPECT_EQ(got.back().id, 0x04180000u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&got.back().bytes[7]), 15),
              std::string("Studio\0hunter22", 15));
}

TEST(HubsimPtyLink, AnswersOnTheMasterAndClosesOnDisconnect)
{
    Config c = kova();
    Failure f{};
    ASSERT_TRUE(parseFailure("disconnect@scan", f));
    c.failures.push_back(f);
    Hub hub(c);
    PtyLink link(hub);
    // The link has to be open before its slave path can be asked for, and it is started before the
    // test writes to the terminal.
    ASSERT_TRUE(link.open());
    ASSERT_FALSE(link.slavePath().empty());
    link.start();
    // O_NOCTTY keeps the pseudo-terminal from becoming the controlling terminal of the test
    // process.
    const int fd = ::open(link.slavePath().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    const Bytes cmd = command(1, {1, 2, 0, 0, 0, 0});
    ASSERT_EQ(::write(fd, cmd.data(), cmd.size()), ssize_t(cmd.size()));
    Bytes in;
    // A read may return part of a frame or several at once, so the bytes collect and are parsed
    // again each time round. With 200 polls of 50 ms, the wait ends after about ten seconds at
    // most.
    for (int i = 0; i < 200 && frames(in).size() < 2; ++i) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 50) > 0) {
            uint8_t buf[256];
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n > 0)
                in.insert(in.end(), buf, buf + n);
        }
    }
    const auto got = frames(in);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].id, 0x02000000u);
    EXPECT_EQ(got[1].id, 0x03000000u);

    const Bytes scan = command(2, {2, 0x30, 0, 0, 0, 0});
    ASSERT_EQ(::write(fd, scan.data(), scan.size()), ssize_t(scan.size()));
    bool hungUp = false;
    for (int i = 0; i < 200 && !hungUp; ++i) {
        pollfd p{fd, POLLIN, 0};
        // The closed link may show as a hang-up or error flag, or as a read that returns nothing
        // or fails, and either ends the wait. Bytes that still arrive are read and thrown away,
        // since leftover input would make poll return at once every time. On a timeout revents is
        // 0 and neither branch runs.
        if (::poll(&p, 1, 50) > 0 && (p.revents & (POLLHUP | POLLERR)))
            hungUp = true;
        else if (p.revents & POLLIN) {
            uint8_t buf[64];
            if (::read(fd, buf, sizeof buf) <= 0)
                hungUp = true;
        }
    }
    EXPECT_TRUE(hungUp);
    EXPECT_TRUE(hub.disconnected());
    ::close(fd);
    // The link refers to the hub, so it is stopped while the hub still exists.
    link.stop();
}

namespace {

// The ids whose state carries 0x40 in the hub's answer to a state query sent at `at`.
std::vector<uint8_t> flaggedAfterStateQuery(Hub& hub, uint8_t seq, int64_t at)
{
    const Bytes q = command(seq, {1, 3, 0x0B, 0, 0, 0});
    hub.receive(q.data(), q.size(), at);
    std::vector<uint8_t> flagged;
    for (const Frame& f : frames(runFor(hub, at, at + 20))) {
        // Only the state record is wanted, a frame of type 4 with 0x7A in byte 5. The
        // acknowledgement and anything else in the window is passed over.
        if (f.bytes[1] != 4 || f.bytes[5] != 0x7A) continue;
        // Each entry takes five bytes, the sensor id and then a 32-bit state with its lowest byte
        // first. The bound keeps the loop out of the checksum and the end byte.
        for (size_t i = 7; i + 5 <= f.bytes.size() - 2; i += 5) {
            const uint32_t v = uint32_t(f.bytes[i + 1]) | uint32_t(f.bytes[i + 2]) << 8 |
                               uint32_t(f.bytes[i + 3]) << 16 | uint32_t(f.bytes[i + 4]) << 24;
            if (v & 0x40) flagged.push_back(f.bytes[i]);
        }
    }
    return flagged;
}

} // namespace

TEST(HubsimCorrection, QueuedRoundsFlagTheirSensorsThenEveryRoundPasses)
{
    Config c;
    c.sensors = makeSensors("1-17");
    Hub hub(c);
    // Rounds are used up in the order they were queued, one list for each correction.
    hub.queueCorrectionRound({10, 15});
    hub.queueCorrectionRound({9});
    // Two rounds were queued but four are run; the empty lists check that flags do not linger once
    // the queue is used up.
    const std::vector<std::vector<uint8_t>> expected = {{10, 15}, {9}, {}, {}};
    int64_t t = 1000;
    uint8_t seq = 1;
    for (size_t round = 0; round < expected.size(); ++round, t += 5000) {
        SCOPED_TRACE(round);
        // One round: the command three times, 2 ms apart; the state query 2 s later.
        for (int i = 0; i < 3; ++i) {
            const Bytes g = command(seq++, {1, 3, 0, 2, 0, 0});
            hub.receive(g.data(), g.size(), t + 2 * i);
            // Advances the hub to just before the next repeat: the windows are t to t+1, t+2 to
            // t+3 and t+4 to t+5, so time moves only forward.
            runFor(hub, t + 2 * i, t + 2 * i + 1);
        }
        // The three repeats must count as a single round. Counting each of them would use up both
        // queued lists within the first round.
        EXPECT_EQ(hub.correctionRounds(), int(round) + 1);
        EXPECT_EQ(flaggedAfterStateQuery(hub, seq++, t + 2000), expected[round]);
    }
    // The command counter, unlike the round counter, sees every repeat: four rounds of three make
    // 12.
    EXPECT_EQ(hub.commandCounts().at("gyro-correct").received, 3u * expected.size());
}

namespace {

// Per sensor id: the 31-byte records of the motion frames sent since `from` (an index into
// the hub's recorded frames), in order.
std::map<uint8_t, std::vector<Bytes>> recordsSince(const Hub& hub, size_t from)
{
    std::map<uint8_t, std::vector<Bytes>> out;
    // The hub's list only grows, so its size taken beforehand serves as `from` and selects the
    // frames sent after that moment.
    const std::vector<Bytes> sent = hub.sentMotion();
    for (size_t i = from; i < sent.size(); ++i) {
        const Bytes& f = sent[i];
        if (f.size() != 37 || f[1] != 9) continue;
        // Drops the four leading bytes, among them the sequence number and the sensor id, and the
        // two closing ones, which leaves 37 - 6 = 31. With the sequence number included, two
        // records of the same pose would never be equal.
        out[f[3]].push_back(Bytes(f.begin() + 4, f.begin() + 35));
    }
    return out;
}

// An empty list is not the same pose held, so a sensor that sent nothing fails the check instead
// of passing it.
bool allSame(const std::vector<Bytes>& records)
{
    return !records.empty() && std::all_of(records.begin(), records.end(), [&](const Bytes& r) {
        return r == records.front();
    });
}

// The worn sensors: hips (bone 0), right forearm (9), left thigh (4).
constexpr uint8_t kHipsSensor = 0x01, kForearmSensor = 0x5D, kThighSensor = 0x24;

Config performerHub()
{
    performer::Config pc;
    // A heading and a mounting angle other than zero make the comparisons cover the turned sensor
    // frames and not only the simple case.
    pc.headingDeg = 37;
    pc.mountDeg = 20;
    auto script = std::make_shared<performer::Performer>(pc);
    script->standardScript();
    Config c;
    // The list has to contain 1, 36 and 93, the decimal forms of the three sensor constants above,
    // because the pose test looks each of them up.
    c.sensors = makeSensors("1,2,3,4,36,37,38,72,90,91,92,93,94,126,127,128,129");
    c.dataFrequency = 120;
    c.performer = script;
    // sentMotion() is what the record comparisons read, so recording has to be switched on in the
    // configuration.
    c.recordMotion = true;
    return c;
}

} // namespace

// A held pose is the stand-in's table through the same mounting as the script: the script
// opens in T, so "pose T" repeats its records; A moves only the arms, S the legs as well.
TEST(HubsimPose, ControlsHoldTheTablePosesFromTheNextSampleOn)
{
    Hub hub(performerHub());
    // Starts the motion directly, so no start command or its replies are needed.
    hub.startStreamingAt(0);
    runFor(hub, 0, 100);
    const auto script = recordsSince(hub, 0);
    // The opening records serve as the reference for T, which works only if the script stands
    // still for these first 100 ms.
    ASSERT_TRUE(allSame(script.at(kForearmSensor)));

    struct Step {
        const char* control;
        // Each flag says whether that sensor's record must equal the one from the opening T. False
        // demands a difference, so a control that is accepted but moves nothing fails as well.
        bool hipsAsT, forearmAsT, thighAsT;
    };
    const Step steps[] = {
        {"pose T", true, true, true},
        {"pose A", true, false, true},
        {"pose S", true, false, false},
        {"pose steady", true, false, true},
        {"pose A 35", true, false, true},
        {"pose S 20", true, false, false},
    };
    std::map<std::string, Bytes> forearmOf;
    int64_t t = 100;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.control);
        std::string error;
        ASSERT_TRUE(applyControl(hub, s.control, &error)) << error;
        EXPECT_NE(hub.pose(), PerformerPose::Script);
        // The mark is set after the control and before time advances. The sample at t was already
        // sent, so every record behind the mark belongs to the new pose, which must hold from its
        // first sample.
        const size_t from = hub.sentMotion().size();
        runFor(hub, t + 1, t + 100);
        t += 100;
        const auto held = recordsSince(hub, from);
        // Requires a steady pose over the whole window; after that, comparing the first record
        // stands for all of them.
        for (uint8_t id : {kHipsSensor, kForearmSensor, kThighSensor}) EXPECT_TRUE(allSame(held.at(id))) << int(id);
        EXPECT_EQ(held.at(kHipsSensor).front() == script.at(kHipsSensor).front(), s.hipsAsT);
        EXPECT_EQ(held.at(kForearmSensor).front() == script.at(kForearmSensor).front(), s.forearmAsT);
        EXPECT_EQ(held.at(kThighSensor).front() == script.at(kThighSensor).front(), s.thighAsT);
        forearmOf[s.control] = held.at(kForearmSensor).front();
    }
    // Steady hangs the arms lower than A; a shallow A holds them higher, and so does S after it.
    EXPECT_NE(forearmOf["pose steady"], forearmOf["pose A"]);
    EXPECT_NE(forearmOf["pose A 35"], forearmOf["pose A"]);
    // The forearm under S with an angle of 20 matches the plain A, so neither that angle nor the
    // 35 given with the A before it shows in the arm.
    EXPECT_EQ(forearmOf["pose S 20"], forearmOf["pose A"]);
    // S was the last control applied, and its angle doesn't change the pose that is reported.
    EXPECT_EQ(hub.pose(), PerformerPose::S);

    // The error argument may be left out when the text of a refusal isn't needed.
    ASSERT_TRUE(applyControl(hub, "pose walk"));
    const size_t from = hub.sentMotion().size();
    runFor(hub, t + 1, t + 200);
    const auto walk = recordsSince(hub, from);
    // One moving sensor is enough to tell the walk from a held pose, and the thigh swings within
    // these 200 ms.
    EXPECT_FALSE(allSame(walk.at(kThighSensor)));
}

TEST(HubsimPose, ControlLinesAndTheirErrors)
{
    Hub withPerformer(performerHub());
    // This hub has no performer, so it must refuse every pose control while still taking the
    // correction ones.
    Hub plain(kova());
    struct Case {
        Hub* hub;
        const char* line;
        bool ok;
    };
    // The rows run in order on two shared hubs. A takes 35 but not 95, T takes -15 while S refuses
    // -5, and walk takes no angle. For correct-fail a dash is accepted, but a sensor id of 0 is
    // not.
    const Case cases[] = {
        {&withPerformer, "pose A 35", true},
        {&withPerformer, "pose T -15", true},
        {&withPerformer, "pose S 20", true},
        {&withPerformer, "pose A 95", false},
        {&withPerformer, "pose S -5", false},
        {&withPerformer, "pose A 3x", false},
        {&withPerformer, "pose walk 10", false},
        {&withPerformer, "pose A 35 now", false},
        {&plain, "pose A 35", false},
        {&withPerformer, "pose A", true},
        {&withPerformer, "pose jump", true},
        {&withPerformer, "pose walk", true},
        {&withPerformer, "pose X", false},
        {&withPerformer, "pose", false},
        {&withPerformer, "pose T now", false},
        {&plain, "pose T", false},
        {&plain, "correct-fail 10,15", true},
        {&plain, "correct-fail -", true},
        {&plain, "correct-fail 0", false},
        {&plain, "correct-fail 3,x", false},
        {&plain, "correct-fail", false},
        {&plain, "jump", false},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(applyControl(*c.hub, c.line, &error), c.ok) << c.line;
        // The error text must be present exactly when the line is refused, so an accepted line may
        // not leave a message behind.
        EXPECT_EQ(error.empty(), c.ok) << c.line << ": " << error;
    }
    // Walk is the last pose accepted; the refused lines after it must leave it in place.
    EXPECT_EQ(withPerformer.pose(), PerformerPose::Walk);
    EXPECT_EQ(plain.pose(), PerformerPose::Script);
}

// A scan the hub acknowledges and never answers, until the failure is healed by a control line.
TEST(HubsimFailures, HealRemovesAFailureModeAddedByAControlLine)
{
    Hub hub(kova());
    ASSERT_TRUE(applyControl(hub, "fail no-answer@scan"));
    // Sends a scan and lists the ids of everything the hub returns within 200 ms. The calls are a
    // second apart, so a late reply to one scan can't be taken for a reply to the next.
    const auto idsAfterScan = [&](uint8_t seq, int64_t at) {
        const Bytes scan = command(seq, {2, 0x30, 0, 0, 0, 0});
        hub.receive(scan.data(), scan.size(), at);
        std::vector<uint32_t> ids;
        for (const auto& f : frames(runFor(hub, at, at + 200)))
            ids.push_back(f.id);
        return ids;
    };
    // The acknowledgement alone comes back, so the failure withholds the record and not the whole
    // exchange.
    EXPECT_EQ(idsAfterScan(1, 0), std::vector<uint32_t>({0x02000000u}));
    std::string error;
    EXPECT_FALSE(applyControl(hub, "heal bogus", &error));
    EXPECT_FALSE(error.empty());
    ASSERT_TRUE(applyControl(hub, "heal no-answer@scan", &error)) << error;
    EXPECT_EQ(idsAfterScan(2, 1000), std::vector<uint32_t>({0x02000000u, 0x04300000u}));
    ASSERT_TRUE(applyControl(hub, "fail no-ack"));
    ASSERT_TRUE(applyControl(hub, "fail no-answer@scan"));
    ASSERT_TRUE(applyControl(hub, "heal no-answer@scan"));
    // no-ack silences the record along with the acknowledgement. Healing the other failure
    // therefore changes nothing visible, and a heal that removed too much would show up here.
    EXPECT_TRUE(idsAfterScan(3, 2000).empty()) << "the other mode stays";
    // Without a name, heal clears every failure, and the scan gets both of its replies again.
    ASSERT_TRUE(applyControl(hub, "heal"));
    EXPECT_EQ(idsAfterScan(4, 3000), std::vector<uint32_t>({0x02000000u, 0x04300000u}));
}

TEST(HubsimPose, DisconnectControlEndsTheLinkAtOnce)
{
    Hub hub(performerHub());
    hub.startStreamingAt(0);
    Bytes out;
    // The hub must really be streaming first, otherwise the silence after the disconnect would
    // mean nothing.
    EXPECT_GT(runFor(hub, 0, 20).size(), 0u);
    ASSERT_TRUE(applyControl(hub, "disconnect"));
    EXPECT_TRUE(hub.disconnected());
    // By 1000 ms many more samples would have been due; a closed link hands out none of them and
    // schedules nothing further.
    EXPECT_EQ(hub.takeDue(1000, out), 0u);
    EXPECT_EQ(hub.nextEventMs(), INT64_MAX);
}

namespace {

TEST(HubsimJoin, TheStoredRouterIsJoinedOnlyWhenInTheAirWithItsPasswordAndAHost)
{
    const struct {
        const char* what;
        std::string router;
        std::string password;
        std::string host;
        bool joins;
    } cases[] = {
        {"secured, right password", "LabNet", "S3cret:pw-17", "10.213.0.1:7009", true},
        {"secured, wrong password", "LabNet", "S3cret:pw-1", "10.213.0.1:7009", false},
        {"secured, no password", "LabNet", "", "10.213.0.1:7009", false},
        {"open, empty password", "Guest", "", "10.213.0.1:7009", true},
        {"open, a password", "Guest", "x", "10.213.0.1:7009", false},
        {"secured without a known password", "Far", "", "10.213.0.1:7009", false},
        {"not in the air", "Home", "", "10.213.0.1:7009", false},
        {"no host", "Guest", "", "", false},
        {"host without a port", "Guest", "", "10.213.0.1", false},
    };
    for (const auto& c : cases) {
        Config config = kova();
        // The fields are name, channel, signal strength and protection, where 1 is secured. Far is
        // secured but missing from the password map, and Home from the cases is not listed at all.
        config.routers = {{"LabNet", 6, -48, 1}, {"Guest", 1, -70, 0}, {"Far", 3, -90, 1}};
        config.routerPasswords = {{"LabNet", "S3cret:pw-17"}};
        config.routerName = c.router;
        config.routerPassword = c.password;
        config.hostAddress = c.host;
        Hub hub(config);
        std::string host;
        EXPECT_EQ(hub.canJoin(&host), c.joins) << c.what;
        // The host is handed out only when the join succeeds; otherwise the caller's string stays
        // empty.
        EXPECT_EQ(host, c.joins ? c.host : std::string()) << c.what;
    }
}

TEST(HubsimJoin, APairSentOverTheLinkIsWhatTheJoinCompares)
{
    Config config = kova();
    config.routers = {{"LabNet", 6, -48, 1}};
    config.routerPasswords = {{"LabNet", "S3cret:pw-17"}};
    // The configured router isn't among those in the air, so the first check fails and a later
    // success can only come from the pair sent.
    config.routerName = "Other";
    config.hostAddress = "10.213.0.1:7009";
    Hub hub(config);
    EXPECT_FALSE(hub.canJoin());
    // The wrong password differs in its last character alone, so a comparison that stopped early
    // would accept it. The length 19 is 6 for the name, 1 for the zero and 12 for the password.
    const Bytes wrong = command10(3, 0x18, std::string("LabNet\0S3cret:pw-18", 19));
    hub.receive(wrong.data(), wrong.size(), 0);
    // The pair counts as soon as receive() returns; the hub's replies need not be collected first.
    EXPECT_FALSE(hub.canJoin());
    const Bytes right = command10(4, 0x18, std::string("LabNet\0S3cret:pw-17", 19));
    hub.receive(right.data(), right.size(), 10);
    EXPECT_TRUE(hub.canJoin());
}

TEST(HubsimRouterFile, RoutersAndPasswordsComeFromTheFileAndBadLinesAreNamed)
{
    std::vector<wire::RouterItem> routers;
    std::map<std::string, std::string> passwords;
    // Fields are separated by tabs. The sample includes a comment, a Windows line end, an empty
    // line and a colon inside a name, none of which may upset the reading or end up in a value.
    const std::string text = "# name, level, channel, open|secured, password\n"
                             "LabNet\t-48\t6\tsecured\tS3cret:pw-17\r\n"
                             "\n"
                             "Guest\t-70\t1\topen\n"
                             "Lab:5G\t-55\t36\tsecured\tx\n"
                             "Far\t-90\t11\tsecured\n";
    ASSERT_TRUE(parseRouterFile(text, routers, passwords));
    ASSERT_EQ(routers.size(), 4u);
    EXPECT_EQ(routers[0].name, "LabNet");
    EXPECT_EQ(routers[0].strength, -48);
    EXPECT_EQ(routers[0].value, 6);
    EXPECT_EQ(routers[0].protection, 1);
    EXPECT_EQ(routers[1].protection, 0);
    EXPECT_EQ(routers[2].name, "Lab:5G");
    // Far is secured without a password: the router is accepted but gets no entry here, rather
    // than an empty one that would look like a known password.
    EXPECT_EQ(passwords, (std::map<std::string, std::string>{{"LabNet", "S3cret:pw-17"}, {"Lab:5G", "x"}}));

    const struct {
        const char* line;
        const char* reason;
    } bad[] = {
        {"LabNet\t-48\t6", "expected NAME"},
        {"LabNet\tloud\t6\topen", "level"},
        {"LabNet\t5\t6\topen", "level"},
        {"LabNet\t-48\t300\topen", "channel"},
        {"LabNet\t-48\t6\twep", "open or secured"},
        {"Guest\t-70\t1\topen\tpw", "no password"},
        {"123456789012345678901234567890123\t-70\t1\topen", "32 bytes"},
    };
    for (const auto& b : bad) {
        // A copy with the four routers read above, so that a failed parse can be shown to leave
        // its output alone.
        std::vector<wire::RouterItem> keep = routers;
        std::string error;
        EXPECT_FALSE(parseRouterFile(std::string("Guest\t-70\t1\topen\n") + b.line, keep, passwords, &error)) << b.line;
        EXPECT_NE(error.find("line 2"), std::string::npos) << error;
        EXPECT_NE(error.find(b.reason), std::string::npos) << error;
        EXPECT_EQ(keep.size(), 4u);  // left as it was
    }
}

}  // namespace
