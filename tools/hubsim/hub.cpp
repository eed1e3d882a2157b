/*
 * Plays the hub's side of a byte protocol towards a host. Bytes given to receive() are cut into
 * checked frames, commandName() names each one, and handleFrame() plans the replies into the
 * time-ordered queue out_, from which takeDue() hands out what is due. Time is passed in as
 * milliseconds; motion and compass frames are generated inside takeDue(), and nextEventMs() tells
 * when to call it next. The configured failures are looked up along this path to drop, delay,
 * refuse or damage traffic. State shared by these calls is guarded by mutex_, which helpers such
 * as plan() and startStreaming() expect to be held already.
 */
#include "tools/hubsim/hub.h"

#include "tools/hubsim/wire/motion_packer.h"
#include "tools/performer/performer.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <sstream>

namespace hubsim {

using namespace wire;

namespace {

// One row of the table that maps a failure's written name to its kind. hasValue marks the names
// that need a number after the equals sign, such as delay=500. It is false for error-report
// because the number is optional there and parseFailure() handles it apart.
struct FailureName {
    const char* text;
    Failure::Kind kind;
    bool hasValue;
};
// fw-stall and fw-refuse have no row since their values are not plain numbers; parseFailure()
// treats them before it searches here.
const FailureName kFailureNames[] = {
    {"no-ack", Failure::NoAck, false},
    {"first-no-ack", Failure::FirstNoAck, false},
    {"no-answer", Failure::NoAnswer, false},
    {"ack-refuse", Failure::AckRefuse, false},
    {"answer-refuse", Failure::AnswerRefuse, false},
    {"notice", Failure::Notice, false},
    {"empty-list", Failure::EmptyList, false},
    {"delay", Failure::Delay, true},
    {"stall", Failure::Stall, false},
    {"disconnect", Failure::Disconnect, false},
    {"garbage", Failure::Garbage, true},
    {"loss", Failure::Loss, true},
    {"duplicate", Failure::Duplicate, true},
    {"bad-crc", Failure::BadCrc, true},
    {"error-report", Failure::ErrorReport, false},
    {"silent", Failure::Silent, true},
    {"return", Failure::Return, true},
    {"record-split", Failure::RecordSplit, false},
    {"no-record", Failure::NoRecord, false},
    {"fw-cut", Failure::FwCut, true},
};

// fw-stall steps and the names of the commands they stop at.
const std::pair<const char*, const char*> kStallSteps[] = {
    {"key", "key"},
    {"begin", "firmware-begin"},
    {"block", "firmware-block"},
    {"take-over", "take-over"},
    {"48", "cmd48"},
    {"versions", "hub-versions"},
    {"39", "versions"},
};

// "2:app", "3:bootx2".
bool parseRefusal(const std::string& value, Failure& out)
{
    // The id may have one to three digits, so a colon past index 3 is refused before stoi() sees
    // the text and the conversion cannot overflow.
    const auto colon = value.find(':');
    if (colon == std::string::npos || colon == 0 || colon > 3)
        return false;
    const std::string id = value.substr(0, colon);
    if (id.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const int sensor = std::stoi(id);
    if (sensor < 1 || sensor > 255)
        return false;
    std::string part = value.substr(colon + 1);
    int times = 0;
    // A count after x limits how many take-overs are refused: 3:bootx2 gives sensor 3, part 0 and
    // times 2. Without x, times stays 0, which handleFirmware() reads as refusing without limit.
    // Neither boot nor app contains an x, so the first one found is the separator.
    const auto x = part.find('x');
    if (x != std::string::npos) {
        const std::string n = part.substr(x + 1);
        if (n.empty() || n.size() > 6 || n.find_first_not_of("0123456789") != std::string::npos)
            return false;
        times = std::stoi(n);
        if (times <= 0)
            return false;
        part = part.substr(0, x);
    }
    if (part != "boot" && part != "app")
        return false;
    // out is written once the whole text has passed, so a failed parse leaves it as it was.
    out.sensor = sensor;
    out.part = part == "app" ? 1 : 0;
    out.times = times;
    return true;
}

// Gets the full length of a frame from its type byte f[1]: fixed for types 1 and 7, one length
// byte for 10, two length bytes for 16 with the low one first. A type 16 frame with f[6] = 0x2C
// and f[7] = 0x01 is 300 bytes long. An unknown type gives 0, which receive() rejects like any
// length below 13.
size_t commandFrameLength(const uint8_t* f, size_t avail)
{
    switch (f[1]) {
    case 1: return 13;
    case 7: return 521;
    case 10: return f[6];
    case 16: return avail >= 8 ? size_t(f[6]) | (size_t(f[7]) << 8) : 0;
    default: return 0;
    }
}

} // namespace

const wire::Version kLastVersionWithoutStart{{1, 0, 1, 27}};

namespace {
// A version left at 0.0.0.0 counts as unset: such a hub knows every command.
bool versionAtMost(const wire::Version& a, const wire::Version& b)
{
    if (!a.f[0] && !a.f[1] && !a.f[2] && !a.f[3])
        return false;
    for (int i = 0; i < 4; ++i)
        if (a.f[i] != b.f[i])
            return a.f[i] < b.f[i];
    return true;
}
} // namespace

// Reads a failure written as name, name=value or name=value:sensor, with an optional @command
// behind it. loss=5:3 is kind Loss, value 5, sensor 3; delay=500@start is kind Delay, value 500,
// for the start command. The command is cut off first, then the value, then the sensor id. out may
// already be overwritten when a later check returns false, so use it only after true.
bool parseFailure(const std::string& text, Failure& out)
{
    std::string body = text;
    std::string command;
    const auto at = body.find('@');
    if (at != std::string::npos) {
        command = body.substr(at + 1);
        body = body.substr(0, at);
        if (command.empty())
            return false;
    }
    std::string name = body;
    std::string value;
    const auto eq = body.find('=');
    if (eq != std::string::npos) {
        name = body.substr(0, eq);
        value = body.substr(eq + 1);
    }
    // The value names a step, and the command stored comes from kStallSteps: fw-stall=39 stores
    // versions. A command after @ would compete with that, so it is refused.
    if (name == "fw-stall") {
        if (!command.empty())
            return false;
        for (const auto& [step, cmd] : kStallSteps)
            if (value == step) {
                out = Failure{Failure::FwStall, 0, cmd};
                return true;
            }
        return false;
    }
    if (name == "fw-refuse") {
        Failure f{Failure::FwRefuse, 0, ""};
        if (!command.empty() || !parseRefusal(value, f))
            return false;
        out = f;
        return true;
    }
    // For fw-cut the text after @ is a firmware slot name and not a command. handleFirmware()
    // later compares it with the name of the image being received.
    if (name == "fw-cut" && !command.empty()) {
        int slot = 0;
        if (!fwbundle::parseSlot(command, slot))
            return false;
    }
    std::string sensor;
    const auto colon = value.find(':');
    if (colon != std::string::npos) {
        sensor = value.substr(colon + 1);
        value = value.substr(0, colon);
    }
    for (const auto& f : kFailureNames) {
        if (name != f.text)
            continue;
        out = Failure{f.kind, 0, command};
        if (colon != std::string::npos) {
            // A sensor id is accepted for the three failures that motionFailure() looks up per
            // sensor; with another name it fails the parse.
            const bool perSensor = f.kind == Failure::Loss || f.kind == Failure::Duplicate || f.kind == Failure::BadCrc;
            if (!perSensor || sensor.empty() || sensor.size() > 3 ||
                sensor.find_first_not_of("0123456789") != std::string::npos)
                return false;
            out.sensor = std::stoi(sensor);
            if (out.sensor < 1 || out.sensor > 255)
                return false;
        }
        if (f.hasValue) {
            // The limit of six digits keeps stoi() within the range of int.
            if (value.empty() || value.find_first_not_of("0123456789") != std::string::npos ||
                value.size() > 6)
                return false;
            out.value = std::stoi(value);
            // The value of fw-cut is a percentage of the image's blocks.
            if (f.kind == Failure::FwCut && (out.value < 1 || out.value > 100))
                return false;
        } else if (f.kind == Failure::ErrorReport && !value.empty()) {
            out.value = std::stoi(value, nullptr, 0);
        } else if (!value.empty()) {
            return false;
        }
        if (f.kind == Failure::ErrorReport && value.empty())
            out.value = 0x0205;
        return true;
    }
    return false;
}

// Takes a comma list of ids and ranges: 1-3,7 gives sensors 1, 2, 3 and 7. A piece that holds no
// number is passed over, and a range whose end lies below its start adds nothing. The range form
// is tried first because the single-number form would also accept 1-3 and stop after the 1.
std::vector<SensorConfig> makeSensors(const std::string& spec)
{
    std::vector<int> ids;
    std::stringstream ss(spec);
    std::string part;
    while (std::getline(ss, part, ',')) {
        int a = 0, b = 0;
        if (std::sscanf(part.c_str(), "%d-%d", &a, &b) == 2) {
            for (int i = a; i <= b; ++i)
                ids.push_back(i);
        } else if (std::sscanf(part.c_str(), "%d", &a) == 1) {
            ids.push_back(a);
        }
    }
    return makeSensors(ids);
}

// Derives the sensor data from the id alone, so an id gives the same sensor on each run. Id 30
// gets serial tail BE (30 / 26 = 1, 30 % 26 = 4), number 200030, application fields 0, 2 and 3 set
// to 2, 14 and 30, and state 0x40 since 30 divides by 3. Ids outside 1 to 254 are left out, and
// duplicates are kept.
std::vector<SensorConfig> makeSensors(const std::vector<int>& ids)
{
    std::vector<SensorConfig> out;
    for (int id : ids) {
        if (id < 1 || id > 254)
            continue;
        SensorConfig s;
        s.id = uint8_t(id);
        s.serialTail[0] = char('A' + (id / 26) % 26);
        s.serialTail[1] = char('A' + id % 26);
        s.serialNumber = 200000u + uint32_t(id);
        s.boot.f[0] = 1;
        s.app.f[0] = 2;
        s.app.f[2] = uint16_t(id % 16);
        s.app.f[3] = uint16_t(id);
        s.state = (id % 3 == 0) ? 0x40u : 0x01u;
        out.push_back(s);
    }
    return out;
}

// hubAddr_ and rng_ are set up from cfg_ and not from the moved-from argument, so cfg_ has to stay
// declared ahead of them in the class.
Hub::Hub(Config config)
    : cfg_(std::move(config)), hubAddr_(cfg_.family == Family::Kova ? kKovaHub : kLegacyHub),
      rng_(cfg_.seed)
{
    if (cfg_.tumble)
        pose_ = PerformerPose::Tumble;
}

// handleFrame() calls the logger with mutex_ held, so the logger must not call methods of this hub
// that take the lock; std::mutex is not recursive.
void Hub::setLogger(std::function<void(const std::string&)> logger)
{
    std::lock_guard<std::mutex> lock(mutex_);
    logger_ = std::move(logger);
}

// Turns a command's bytes into the name by which commands_, cfg_.answers, the log and the failures
// refer to it. The frame type f[1] is looked at first, then bytes 5 to 8, and byte 10 where the
// others are alike. Frames of type 1, 10 and 16 without a known name get one made from their
// bytes, such as t1-010305, so they are still counted and a failure can still pick them out.
// Frames below 13 bytes and other types, 7 aside, give an empty name.
std::string Hub::commandName(Family family, const uint8_t* f, size_t len)
{
    if (len < 13)
        return "";
    const uint8_t t = f[1], b5 = f[5], b6 = f[6], b7 = f[7], b8 = f[8];
    char buf[32];
    if (t == 7)
        return "firmware-block";
    if (t == 10 || t == 16) {
        if (b5 == 0x18)
            return "set-router";
        if (b5 == 0x19)
            return "set-host";
        if (b5 == 0x0B)
            return "compass-params";
        std::snprintf(buf, sizeof buf, "t%u-%02x", unsigned(t), unsigned(b5));
        return buf;
    }
    if (t != 1)
        return "";
    // The identification queries, named alike for both families.
    if (b5 == 0x02 && b6 == 0x00 && b7 == 0x00)
        return "hub-query";
    if (b5 == 0x02 && b6 == 0x01 && b7 == 0x02)
        return "hub-versions";
    if (family == Family::Legacy) {
        if (b5 == 0x01 && b6 == 0x03 && b7 == 0x01)
            return "query";
        if (b5 == 0x01 && b6 == 0x03 && b7 == 0x07)
            return "stop";
        if (b5 == 0x01 && b6 == 0x00 && b7 == 0x02)
            return "power-off";
        if (b5 == 0x01 && b6 == 0x00 && b7 == 0x03 && b8 == 0x01)
            return "start";
    } else {
        struct K {
            uint8_t b5, b6, b7;
            const char* name;
        };
        static const K known[] = {
            {0x01, 0x03, 0x0D, "start"},        {0x01, 0x03, 0x07, "serials"},
            {0x01, 0x03, 0x02, "versions"},     {0x01, 0x03, 0x0B, "states"},
            {0x01, 0x03, 0x08, "reset-states"}, {0x02, 0x30, 0x00, "scan"},
            {0x02, 0x01, 0x02, "hub-versions"}, {0x02, 0x15, 0x00, "identity"},
            {0x02, 0x18, 0x00, "read-router"},  {0x02, 0x19, 0x00, "read-host"},
            {0x02, 0x16, 0x00, "key"},          {0x01, 0x02, 0x00, "stop-transmission"},
            {0x01, 0x02, 0x01, "start-transmission"}, {0x03, 0x01, 0x00, "cmd67"},
            {0x01, 0x03, 0x09, "await-data"},   {0x01, 0x03, 0x01, "sensor-mode"},
        };
        for (const auto& k : known)
            if (k.b5 == b5 && k.b6 == b6 && k.b7 == b7)
                return k.name;
        const uint8_t b10 = f[10];
        if (b5 == 0x01 && b6 == 0x06 && b7 == 0x04)
            return "firmware-begin";
        if (b5 == 0x01 && b6 == 0x00 && b7 == 0x0B)
            return "take-over";
        // restart, cmd65 and cmd48 share bytes 5 to 8 and are told apart by byte 10: 2, 1 or
        // another value.
        if (b5 == 0x01 && b6 == 0x00 && b7 == 0x00 && b8 == 0x00)
            return b10 == 2 ? "restart" : b10 == 1 ? "cmd65" : "cmd48";
        if (b5 == 0x01 && b6 == 0x03 && b7 == 0x00 && b8 == 0x02)
            return "gyro-correct";
        if (b5 == 0x01 && b6 == 0x04 && b7 == 0x01)
            return "mode-follow-up";
        if (b5 == 0x03 && b6 == 0x00 && b7 == 0x21)
            return "compass-start";
        if (b5 == 0x03 && b6 == 0x00 && b7 == 0x00 && b8 == 0x01)
            return "compass-stop";
    }
    std::snprintf(buf, sizeof buf, "t1-%02x%02x%02x", unsigned(b5), unsigned(b6), unsigned(b7));
    return buf;
}

// Returns the first failure of this kind that has no command or names this one. Called with an
// empty name it finds just the failures without a command, which is how the checks on the outgoing
// stream use it. The pointer aims into cfg_.failures and is good until that vector changes.
const Failure* Hub::failureFor(Failure::Kind kind, const std::string& name) const
{
    for (const auto& f : cfg_.failures)
        if (f.kind == kind && (f.command.empty() || f.command == name))
            return &f;
    return nullptr;
}

// A motion failure must carry no command; its sensor is 0 for all sensors or the id of one. The
// first match in the list wins, so loss=50 placed ahead of loss=5:3 gives sensor 3 the 50 percent.
const Failure* Hub::motionFailure(Failure::Kind kind, uint8_t sensorId) const
{
    for (const auto& f : cfg_.failures)
        if (f.kind == kind && f.command.empty() && (f.sensor == 0 || f.sensor == sensorId))
            return &f;
    return nullptr;
}

// Draws a number from 0 to 99 and passes when it is below percent, so 5 passes on 0 to 4 and 100
// passes on all. Zero or less returns without a draw. Garbage, keys and compass noise use the same
// rng_, so an added or moved draw changes the results that follow it for a given seed.
bool Hub::chance(int percent)
{
    if (percent <= 0)
        return false;
    return int(rng_() % 100) < percent;
}

// A status set in cfg_.answers replaces the handler's normal one for that command. An AnswerRefuse
// failure still overrides both in planReplies().
Status3 Hub::answerFor(const std::string& name, Status3 fallback) const
{
    auto it = cfg_.answers.find(name);
    return it == cfg_.answers.end() ? fallback : it->second;
}

// takeDue() stops at the first entry that is not yet due, so out_ must stay sorted. Replies are
// planned ahead while motion is planned as it falls due, hence the search for a place instead of
// an append.
void Hub::plan(int64_t at, Bytes bytes)
{
    // Keeps the planned bytes in time order; equal times keep their order of planning.
    auto pos = std::upper_bound(out_.begin(), out_.end(), at,
                                [](int64_t t, const Planned& p) { return t < p.at; });
    out_.insert(pos, Planned{at, std::move(bytes)});
}

// Adds the bytes to in_ and works off the whole frames found there: 0xFD first, 0xFE last, the
// check byte just before the end. An incomplete frame stays in in_ for the next call, so a frame
// may arrive in pieces. After a disconnect the bytes still count in bytesIn_ but are otherwise
// dropped.
void Hub::receive(const uint8_t* data, size_t len, int64_t now)
{
    std::lock_guard<std::mutex> lock(mutex_);
    bytesIn_ += len;
    if (disconnected_)
        return;
    in_.insert(in_.end(), data, data + len);
    size_t pos = 0;
    while (in_.size() - pos >= 13) {
        const uint8_t* f = in_.data() + pos;
        const size_t avail = in_.size() - pos;
        // Bytes ahead of a start byte are skipped without raising rejected_.
        if (f[0] != 0xFD) {
            ++pos;
            continue;
        }
        const size_t flen = commandFrameLength(f, avail);
        // After a bad frame the search moves on by one byte and not by the claimed length, since
        // that length may itself be wrong and a good frame may begin inside. One damaged frame can
        // therefore raise rejected_ more than once.
        if (flen < 13 || flen > 65535) {
            ++rejected_;
            ++pos;
            continue;
        }
        if (avail < flen)
            break;
        if (f[flen - 1] != 0xFE || crc8(f, flen - 2) != f[flen - 2]) {
            ++rejected_;
            ++pos;
            continue;
        }
        // f points into in_, so handleFrame() must not change that buffer. The bytes used are
        // erased after the loop.
        handleFrame(f, flen, now);
        pos += flen;
        if (disconnected_)
            break;
    }
    in_.erase(in_.begin(), in_.begin() + long(pos));
    if (in_.size() > 1 << 20)
        in_.clear();
}

std::string Hub::maskedLine(const std::string& name, const uint8_t* f, size_t len) const
{
    char head[64];
    std::snprintf(head, sizeof head, "recv %-18s seq=%3u dst=0x%02X len=%zu", name.c_str(), unsigned(f[2]),
                  unsigned(f[4]), len);
    std::string line = head;
    if (name == "set-router") {
        // Only the router name is shown; the password never leaves the hub.
        const size_t from = f[1] == 16 ? 8 : 7;
        std::string router;
        // The text starts at 8 in a type 16 frame because its length takes two bytes instead of
        // one. The bound i + 2 < len keeps the check byte and the end byte out even when the text
        // has no closing zero.
        for (size_t i = from; i + 2 < len && f[i]; ++i)
            router.push_back(char(f[i]));
        line += " router=\"" + router + "\" password=****";
    } else if (name == "set-host") {
        std::string host;
        for (size_t i = 7; i + 2 < len && f[i]; ++i)
            host.push_back(char(f[i]));
        line += " host=\"" + host + "\"";
    } else if (name == "start" && cfg_.family == Family::Kova && len > 9) {
        // The gyroscope mode the host asked for: byte 9 set is auto detect, else byte 8
        // set is 6 axis, else 9 axis (0).
        line += std::string(" gyro=") + (f[9] == 1 ? "2" : f[8] == 1 ? "1" : "0");
    } else if (name == "compass-params" && len >= 7 + 48 + 2) {
        // The twelve floats written: the correction factor row by row, then the offset.
        line += " values=";
        for (int i = 0; i < 12; ++i) {
            float v = 0;
            // The floats start at byte 7 and need not be aligned, so they are copied out instead
            // of read through a float pointer.
            std::memcpy(&v, f + 7 + 4 * i, sizeof v);
            char num[32];
            std::snprintf(num, sizeof num, "%s%.6g", i ? "," : "", double(v));
            line += num;
        }
    }
    return line;
}

// Plans the replies to one command: the acknowledgement (type 2), then the answer (type 3) 1 ms
// later if withAnswer is set, then the messages in afterAnswer from 2 ms on, 1 ms apart. With now
// = 1000 and a reply delay of 5 they fall at 1005, 1006 and from 1007. Failures set for the
// command are applied on the way. Returns true when the command was accepted; the start commands
// begin streaming on that result.
bool Hub::planReplies(const std::string& name, const uint8_t* f, int64_t now, std::vector<Bytes> afterAnswer,
                      bool withAnswer, Status3 defaultStatus)
{
    auto& count = commands_[name];
    const uint8_t seq = f[2];
    if (failureFor(Failure::NoAck, name))
        return false;
    if (failureFor(Failure::FirstNoAck, name)) {
        // The first frame with a new sequence number goes unanswered; its resend is answered.
        auto& last = seenSeq_[name];
        // last holds the sequence number plus 1, because a fresh map entry is 0 and sequence
        // number 0 must still count as new. For seq 7 the first frame stores 8 and goes
        // unanswered; the resend finds 8 and goes on.
        if (last != int(seq) + 1) {
            last = int(seq) + 1;
            return false;
        }
    }
    int64_t at = now + cfg_.replyDelayMs;
    if (const Failure* d = failureFor(Failure::Delay, name))
        at += d->value;
    uint8_t b[6] = {f[5], f[6], f[7], f[8], f[9], 0};
    const bool refuseAck = failureFor(Failure::AckRefuse, name) != nullptr;
    b[5] = refuseAck ? 1 : 0;
    plan(at, replyFrame(2, seq, hubAddr_, kHost, b));
    ++count.acked;
    if (refuseAck || failureFor(Failure::NoAnswer, name))
        return false;
    bool goesOn = true;
    if (withAnswer) {
        Status3 st = answerFor(name, defaultStatus);
        if (failureFor(Failure::AnswerRefuse, name))
            st = Status3{0, 0, 1};
        uint8_t a[6] = {f[5], f[6], f[7], st.b8, st.b9, st.b10};
        plan(at + 1, replyFrame(3, seq, hubAddr_, kHost, a));
        ++count.answered;
        // Status 0/0/0 lets data follow for the four commands named here; for the others it drops
        // the data.
        if (st.b8 == 0 && st.b9 == 0 && st.b10 == 0 && !afterAnswer.empty() && name != "start" &&
            name != "serials" && name != "versions" && name != "states")
            afterAnswer.clear();
        // Of the other statuses, 1/7/n with n above 0 and 1/1 let data follow. An empty list is
        // answered 1/7/0, which drops its data here and makes goesOn false below. 1/1 keeps the
        // data but does not count as going on.
        if (!(st.b8 == 0 && st.b9 == 0 && st.b10 == 0) && !(st.b8 == 1 && st.b9 == 7 && st.b10 != 0) &&
            !(st.b8 == 1 && st.b9 == 1))
            afterAnswer.clear();
        goesOn = (st.b8 == 0 && st.b9 == 0 && st.b10 == 0) || (st.b8 == 1 && st.b9 == 7 && st.b10 != 0);
    }
    // The notice takes the place of the data, so it is planned only where data would have
    // followed. With this failure set the method returns false in either case.
    if (failureFor(Failure::Notice, name) && !afterAnswer.empty()) {
        uint8_t n[6] = {f[5], f[6], f[7], 0x30, 0, 0};
        afterAnswer.assign(1, replyFrame(6, seq, hubAddr_, kHost, n));
    }
    int64_t t = at + 2;
    const bool notice = failureFor(Failure::Notice, name) != nullptr;
    for (auto& msg : afterAnswer)
        plan(t++, std::move(msg));
    return goesOn && !notice;
}

// Runs one checked frame: counts and logs it, applies the failures that silence the hub, then
// branches on family and name. Counting and logging come first so that a command shows in
// commandCounts() and commandLog() even when it gets no reply. Some Kova branches just change
// state and run on to a later one, so their order matters. A name without a branch of its own
// reaches the last planReplies() of its family and is answered with success.
void Hub::handleFrame(const uint8_t* f, size_t len, int64_t now)
{
    const std::string name = commandName(cfg_.family, f, len);
    auto& count = commands_[name];
    ++count.received;
    if (logger_)
        logger_(maskedLine(name, f, len));
    {
        CommandRecord rec;
        rec.name = name;
        rec.atMs = now;
        rec.destination = f[4];
        rec.frame.assign(f, f + len);
        if (name == "set-router") {
            // Only the router name is kept; the password bytes after it are blanked.
            size_t i = f[1] == 16 ? 8 : 7;
            while (i + 2 < len && f[i])
                ++i;
            // i stands on the zero after the router name. The ++i steps past it, and the bound
            // spares the check byte and the end byte, so the stored frame keeps its length and
            // layout.
            for (++i; i + 2 < len; ++i)
                rec.frame[i] = 0;
        }
        log_.push_back(std::move(rec));
    }
    if (failureFor(Failure::Disconnect, name)) {
        disconnected_ = true;
        out_.clear();
        return;
    }
    if (failureFor(Failure::Stall, name))
        return;
    // fwStalled_ stays set after the command that fw-stall names, so that command and the later
    // ones go unanswered, though they are still counted and logged.
    if (failureFor(Failure::FwStall, name))
        fwStalled_ = true;
    if (fwStalled_)
        return;
    // The 57 bytes are 7 bytes of head, twelve floats, the check byte and the end byte. The values
    // are kept per destination f[4], and a later write replaces the earlier one.
    if (name == "compass-params" && len >= 7 + 48 + 2) {
        std::array<float, 12> values{};
        std::memcpy(values.data(), f + 7, sizeof values);
        compassParams_[f[4]] = values;
    }

    const uint8_t seq = f[2];
    // Both query names share one counter: with cfg_.silentQueries at 2, one hub-query and one
    // hub-versions use it up and the third query is answered.
    if ((name == "hub-query" || name == "hub-versions") && ignoredQueries_ < cfg_.silentQueries) {
        ++ignoredQueries_;
        return;
    }
    const bool emptyList = failureFor(Failure::EmptyList, name) != nullptr;
    std::vector<SerialItem> serials;
    std::vector<SensorVersionItem> versions;
    for (const auto& s : cfg_.sensors) {
        SerialItem it;
        it.sensorId = s.id;
        it.tail[0] = s.serialTail[0];
        it.tail[1] = s.serialTail[1];
        it.number = s.serialNumber;
        serials.push_back(it);
        versions.push_back({s.id, s.boot, s.app});
    }
    if (emptyList) {
        serials.clear();
        versions.clear();
    }
    auto data = [&](uint8_t subtype, const Bytes& payload, uint8_t src = 0) {
        return dataFrame(seq, src ? src : hubAddr_, kHost, subtype, payload);
    };
    const Status3 ok{0, 0, 0};

    if (cfg_.family == Family::Legacy) {
        if (name == "hub-query") {
            // The legacy hub's answer: 0x0400B000, a 10-byte record from 0xB0.
            Bytes payload(10, 0);
            uint8_t v[3];
            packVersion(cfg_.app, v);
            payload[0] = v[0];
            payload[1] = v[1];
            payload[2] = v[2];
            payload[3] = uint8_t(cfg_.sensors.size());
            planReplies(name, f, now, {data(0x00, payload)}, false, ok);
            return;
        }
        if (name == "hub-versions") {
            // A legacy hub does not know the Kova version query: its notice names the query.
            uint8_t n[6] = {f[5], f[6], f[7], 0, 0, 0};
            plan(now + cfg_.replyDelayMs, replyFrame(6, seq, hubAddr_, kHost, n));
            return;
        }
        if (name == "query") {
            std::vector<uint8_t> ids;
            for (const auto& s : cfg_.sensors)
                ids.push_back(s.id);
            // With three sensors the status is 1/7/3 and the id list follows. If cfg_.answers sets
            // 1/1 instead, a second type 3 reply carries the count. With no sensors the status is
            // 1/7/0, and planReplies() drops the list.
            Status3 st = answerFor(name, Status3{1, 7, uint8_t(ids.size())});
            std::vector<Bytes> after;
            if (st.b8 == 1 && st.b9 == 7)
                after.push_back(data(0x70, legacyIdListPayload(ids)));
            else if (st.b8 == 1 && st.b9 == 1) {
                uint8_t a[6] = {f[5], f[6], f[7], 0, 0, uint8_t(ids.size())};
                after.push_back(replyFrame(3, seq, hubAddr_, kHost, a));
            }
            planReplies(name, f, now, std::move(after), true, st);
            return;
        }
        if (planReplies(name, f, now, {}, true, ok) && name == "start" && !failureFor(Failure::AnswerRefuse, name))
            startStreaming(now + cfg_.replyDelayMs + 2);
        if (name == "stop" || name == "power-off")
            streaming_ = false;
        return;
    }

    if (name == "restart")
        return; // the hub restarts its data flow; nothing is answered
    // compass-start and await-data note here who is to send compass data, one sensor or 0xFF for
    // all, and then run on to their replies below. The next start-transmission uses the note up. 0
    // means that nothing is pending, and start-transmission then resumes motion instead.
    if (name == "compass-start")
        compassPending_ = f[4];
    if (name == "await-data")
        compassPending_ = 0xFF;
    if (name == "start-transmission" && compassPending_) {
        compassTarget_ = compassPending_;
        compassPending_ = 0;
        // While compass data already flows just the target changes, and the time line of its
        // frames goes on undisturbed.
        if (!compassRunning_)
            nextCompassMs_ = double(now + cfg_.replyDelayMs + 4);
        compassRunning_ = true;
    } else if (name == "start-transmission" && !failureFor(Failure::AckRefuse, name) &&
               !failureFor(Failure::NoAck, name)) {
        // motion resumes where a stop-transmission ended it (the zeroing pair 47, 46)
        startStreaming(now + cfg_.replyDelayMs + 4);
    }
    // A temporary AckRefuse failure makes planReplies() produce the refusal. It must be popped
    // again before the return, or it would stay behind as a configured failure. It is still the
    // last element then, as planReplies() does not alter the list.
    if (name == "start" && versionAtMost(cfg_.app, kLastVersionWithoutStart)) {
        Failure refuse{Failure::AckRefuse, 0, "start"};
        cfg_.failures.push_back(refuse);
        planReplies(name, f, now, {}, true, ok);
        cfg_.failures.pop_back();
        return;
    }
    if (name == "start") {
        std::vector<Bytes> after;
        after.push_back(data(0x7C, serialListWithRatePayload(serials, cfg_.dataFrequency)));
        after.push_back(data(0x01, hubVersionsPayload(cfg_.boot, cfg_.app)));
        after.push_back(data(0x15, identityPayload(cfg_.identity, cfg_.identityNumber)));
        after.push_back(data(0x71, sensorVersionsPayload(versions)));
        // The four data messages fall 2 to 5 ms after the acknowledgement, so a stream that starts
        // at 8 ms comes behind them when no extra delay is configured.
        if (planReplies(name, f, now, std::move(after), true, ok) && !failureFor(Failure::AnswerRefuse, name))
            startStreaming(now + cfg_.replyDelayMs + 8);
        return;
    }
    if (name == "serials") {
        // A 2 in byte 8 asks for the list with the data rate. That form also starts the motion
        // stream; the plain list does not.
        const bool withRate = f[8] == 2;
        std::vector<Bytes> after{withRate ? data(0x7C, serialListWithRatePayload(serials, cfg_.dataFrequency))
                                          : data(0x73, serialListPayload(serials))};
        if (planReplies(name, f, now, std::move(after), true, emptyList ? Status3{1, 7, 0} : ok) && withRate)
            startStreaming(now + cfg_.replyDelayMs + 4);
        return;
    }
    if (name == "versions") {
        planReplies(name, f, now, {data(0x71, sensorVersionsPayload(versions))}, true,
                    emptyList ? Status3{1, 7, 0} : ok);
        return;
    }
    // More than 500 ms since the last write opens a new round: writes at 1000, 1005 and 1010 are
    // round one, and a write at 1600 opens round two. Each round takes one list of failing ids
    // from correctionQueue_; with the queue empty no sensor fails. The reply comes from the last
    // planReplies() below.
    if (name == "gyro-correct") {
        // The host writes the command three times, a few ms apart: one round.
        if (correctionRounds_ == 0 || now - lastCorrectionMs_ > 500) {
            ++correctionRounds_;
            correctionFailing_.clear();
            if (!correctionQueue_.empty()) {
                correctionFailing_ = correctionQueue_.front();
                correctionQueue_.pop_front();
            }
        }
        lastCorrectionMs_ = now;
    }
    if (name == "states") {
        std::vector<std::pair<uint8_t, uint32_t>> st;
        if (!emptyList)
            for (const auto& s : cfg_.sensors) {
                uint32_t state = s.state;
                // Once a list has been queued and a round has run, the reported state follows the
                // script and not the configuration: 0x40 for the ids that fail in the current
                // round, 0x01 for the rest.
                if (correctionScripted_ && correctionRounds_ > 0) {
                    const bool failed = std::find(correctionFailing_.begin(), correctionFailing_.end(), s.id) !=
                                        correctionFailing_.end();
                    state = failed ? 0x40u : 0x01u;
                }
                st.push_back({s.id, state});
            }
        planReplies(name, f, now, {data(0x7A, sensorStatesPayload(st))}, true, emptyList ? Status3{1, 7, 0} : ok);
        return;
    }
    if (name == "reset-states") {
        planReplies(name, f, now, {data(0x74, {})}, true, Status3{1, 7, 1});
        return;
    }
    if (name == "await-data") {
        planReplies(name, f, now, {data(0x75, Bytes{1, 2})}, true, Status3{1, 7, 1});
        return;
    }
    // Plans its own replies because planReplies() has no place for a message between
    // acknowledgement and answer. With a reply delay of 5 and a readiness delay of 30, the
    // acknowledgement falls at now + 5, the notice at now + 36 and the answer at now + 37.
    // Destination 0 gets no notice, and its answer falls at now + 7.
    if (name == "sensor-mode") {
        // Readiness notice between the acknowledgement and the answer, for sensor destinations.
        if (failureFor(Failure::NoAck, name))
            return;
        int64_t at = now + cfg_.replyDelayMs;
        const bool refuse = failureFor(Failure::AckRefuse, name) != nullptr;
        uint8_t b[6] = {f[5], f[6], f[7], f[8], f[9], uint8_t(refuse ? 1 : 0)};
        plan(at, replyFrame(2, seq, hubAddr_, kHost, b));
        ++count.acked;
        if (refuse || failureFor(Failure::NoAnswer, name))
            return;
        int64_t answerAt = at + 2;
        if (f[4] != 0) {
            plan(at + 1 + cfg_.readinessDelayMs, data(0x07, {}));
            answerAt += cfg_.readinessDelayMs;
        }
        uint8_t a[6] = {f[5], f[6], f[7], 0, 0, 0};
        plan(answerAt, replyFrame(3, seq, hubAddr_, kHost, a));
        ++count.answered;
        return;
    }
    if (name == "scan") {
        std::vector<RouterItem> list = emptyList ? std::vector<RouterItem>{} : cfg_.routers;
        Bytes payload = routerListPayload(list);
        Bytes frame = cfg_.longRouterList ? longDataFrame(seq, hubAddr_, kHost, 0x30, payload)
                                          : data(0x30, payload);
        planReplies(name, f, now, {frame}, false, ok);
        return;
    }
    // With legacyQueryOnly set, hub-versions stays unanswered, and hub-query gets a type 6 reply
    // with its own bytes 5 to 7 in place of the version data.
    if (name == "hub-versions" && cfg_.legacyQueryOnly)
        return;
    if (name == "hub-query" && cfg_.legacyQueryOnly) {
        uint8_t n[6] = {f[5], f[6], f[7], 0, 0, 0};
        planReplies(name, f, now, {replyFrame(6, seq, hubAddr_, kHost, n)}, false, ok);
        return;
    }
    if (name == "hub-versions") {
        planReplies(name, f, now, {data(0x01, hubVersionsPayload(cfg_.boot, cfg_.app))}, false, ok);
        return;
    }
    if (name == "identity") {
        planReplies(name, f, now, {data(0x15, identityPayload(cfg_.identity, cfg_.identityNumber))}, false, ok);
        return;
    }
    if (name == "key") {
        // A fresh key per request; the one kept has the host's fill bytes in place of 0, 2, 4, 6.
        Bytes key(16);
        for (auto& b : key)
            b = uint8_t(rng_() >> 24);
        std::copy(key.begin(), key.end(), firmwareKey_.begin());
        // The key is recorded as it is sent, before the fill bytes go in. issuedKeys() therefore
        // differs from firmwareKey_, the key with which the images are deciphered.
        issuedKeys_.push_back(firmwareKey_);
        for (size_t i = 0; i < 4; ++i)
            firmwareKey_[2 * i] = cfg_.keyBytes[i];
        planReplies(name, f, now, {data(0x16, key)}, false, ok);
        return;
    }
    if (handleFirmware(name, f, len, now))
        return;
    if (name == "read-router") {
        planReplies(name, f, now, {data(0x18, twoTextsPayload(cfg_.routerName, cfg_.routerPassword))}, false, ok);
        return;
    }
    if (name == "read-host") {
        // The address is cut at its first colon. Without a colon the whole text is the host and
        // the port is empty.
        const auto colon = cfg_.hostAddress.find(':');
        const std::string host = cfg_.hostAddress.substr(0, colon);
        const std::string port = colon == std::string::npos ? "" : cfg_.hostAddress.substr(colon + 1);
        planReplies(name, f, now, {data(0x19, twoTextsPayload(host, port))}, false, ok);
        return;
    }
    // Both commands carry two zero-terminated texts: name and password, or host and port. The ++i
    // steps over the first terminator, and a missing second text leaves second empty. The old
    // password's characters are overwritten before the new one is assigned, and the local copy
    // after that.
    if (name == "set-router" || name == "set-host") {
        const size_t from = f[1] == 16 ? 8 : 7;
        std::string first, second;
        size_t i = from;
        for (; i + 2 < len && f[i]; ++i)
            first.push_back(char(f[i]));
        for (++i; i + 2 < len && f[i]; ++i)
            second.push_back(char(f[i]));
        if (name == "set-router") {
            cfg_.routerName = first;
            std::fill(cfg_.routerPassword.begin(), cfg_.routerPassword.end(), '\0');
            cfg_.routerPassword = second;
            std::fill(second.begin(), second.end(), '\0');
        } else {
            cfg_.hostAddress = first + ":" + second;
        }
        planReplies(name, f, now, {}, true, ok);
        return;
    }
    if (name == "stop-transmission") {
        // A hub that refused or missed the command keeps sending.
        if (!failureFor(Failure::AckRefuse, name) && !failureFor(Failure::NoAck, name)) {
            streaming_ = false;
            compassRunning_ = false;
        }
        planReplies(name, f, now, {}, true, ok);
        return;
    }
    planReplies(name, f, now, {}, true, ok);
}

// Plans an acknowledgement whose last byte is 1 and no answer after it. It serves firmware blocks
// that arrive out of order and does not consult the configured failures.
void Hub::refuseAck(const std::string& name, const uint8_t* f, int64_t now)
{
    uint8_t b[6] = {f[5], f[6], f[7], f[8], f[9], 1};
    plan(now + cfg_.replyDelayMs, replyFrame(2, f[2], hubAddr_, kHost, b));
    ++commands_[name].acked;
}

// Handles the steps of an update that follow the key: firmware-begin sets up receiving_, the
// blocks fill it, and take-over deciphers and judges it. Returns false for other names so that
// handleFrame() goes on. A take-over does not clear receiving_, so an image received once can be
// installed on several sensors.
bool Hub::handleFirmware(const std::string& name, const uint8_t* f, size_t len, int64_t now)
{
    const Status3 ok{0, 0, 0};
    if (name == "firmware-begin") {
        // The size fills bytes 8-10; byte 11 is the frame's check byte.
        receiving_ = Receiving{};
        // The key is copied at this point, so a key issued later does not touch a transfer in
        // progress. The size has its low byte first: 0x00, 0x10, 0x02 give 0x021000, which is
        // 135168 bytes.
        receiving_.active = true;
        receiving_.announced = uint32_t(f[8]) | uint32_t(f[9]) << 8 | uint32_t(f[10]) << 16;
        receiving_.key = firmwareKey_;
        planReplies(name, f, now, {}, true, ok);
        return true;
    }
    if (name == "firmware-block") {
        // In this frame type bytes 2 and 3 hold a 16-bit block number, low byte first and counted
        // from 0.
        const int number = int(f[2]) | int(f[3]) << 8;
        Receiving& r = receiving_;
        const bool next = r.active && number == r.nextBlock && r.bytes.size() < r.announced;
        // The resend of the block just taken (its acknowledgement went missing) is taken again.
        const bool again = r.active && number + 1 == r.nextBlock;
        if (!next && !again) {
            refuseAck(name, f, now);
            return true;
        }
        if (next) {
            // Blocks have a fixed size on the wire, so just the missing part of the last one is
            // taken: with 1000 bytes announced, block 0 gives 512 and block 1 gives 488. len - 9
            // leaves out 7 bytes of head, the check byte and the end byte.
            const size_t n = std::min<size_t>(512, r.announced - r.bytes.size());
            r.bytes.insert(r.bytes.end(), f + 7, f + 7 + std::min(n, len > 9 ? len - 9 : 0));
            ++r.nextBlock;
            ++firmware_.blocks;
            if (r.bytes.size() == r.announced)
                ++firmware_.imagesReceived;
            // nextBlock has just been raised, so 1 means that the first block is in. A copy of its
            // first 16 bytes is deciphered, because receiving_.bytes must stay enciphered until
            // the take-over. The slot found decides which fw-cut failures apply.
            if (r.nextBlock == 1 && cfg_.bundle && r.bytes.size() >= 16) {
                // Recognise the image by its size and first block.
                uint8_t first[16];
                std::memcpy(first, r.bytes.data(), 16);
                fwbundle::decipherBlocks(r.key.data(), first, 16);
                for (int slot = 0; slot < fwbundle::kSlots; ++slot) {
                    const Bytes& img = cfg_.bundle->images[size_t(slot)];
                    if (img.size() == r.announced && std::equal(first, first + 16, img.begin()))
                        r.slot = slot;
                }
            }
            const size_t blocks = (size_t(r.announced) + 511) / 512;
            // The cut comes once the given share of blocks is in: of 10 blocks, fw-cut=45 waits
            // for the fifth, as 400 is below 450 and 500 is not. That block gets no
            // acknowledgement. A cut tied to a slot is passed over as long as the image is not
            // recognised.
            for (const Failure& cut : cfg_.failures) {
                if (cut.kind != Failure::FwCut)
                    continue;
                if (!cut.command.empty() && (r.slot < 0 || cut.command != fwbundle::slotName(r.slot)))
                    continue;
                if (size_t(r.nextBlock) * 100 >= size_t(cut.value) * blocks) {
                    disconnected_ = true;
                    out_.clear();
                    return true;
                }
            }
        }
        planReplies(name, f, now, {}, true, ok);
        return true;
    }
    // The image is accepted when it is complete, its target is the hub or a configured sensor, no
    // fw-refuse applies, and its deciphered bytes equal the bundle's image for that slot. Without
    // a bundle nothing is accepted. Deciphering works on the copy in t.image, so the enciphered
    // bytes remain for another take-over.
    if (name == "take-over") {
        const uint8_t target = f[8];
        const int kind = f[10] ? 1 : 0;  // 1 on the wire's application, as the bundle counts
        TakeOver t;
        t.target = target;
        t.kind = kind;
        t.image = receiving_.bytes;
        fwbundle::decipherBlocks(receiving_.key.data(), t.image.data(), t.image.size());
        SensorConfig* sensor = nullptr;
        for (auto& sc : cfg_.sensors)
            if (sc.id == target)
                sensor = &sc;
        bool refuse = false;
        // Refusals are counted per sensor and part: with 3:bootx2 the first two boot take-overs
        // for sensor 3 are refused, and the third is judged by its image.
        for (const Failure& r : cfg_.failures)
            if (r.kind == Failure::FwRefuse && r.sensor == target && r.part == kind) {
                int& seen = refusals_[{r.sensor, r.part}];
                if (r.times == 0 || seen < r.times) {
                    ++seen;
                    refuse = true;
                }
            }
        const int slot = target == hubAddr_ ? (kind ? fwbundle::HubApp : fwbundle::HubBoot)
                                            : (kind ? fwbundle::SensorApp : fwbundle::SensorBoot);
        const bool known = target == hubAddr_ || sensor;
        const bool complete = receiving_.active && receiving_.bytes.size() == receiving_.announced;
        t.accepted = !refuse && known && complete && cfg_.bundle && t.image == cfg_.bundle->images[size_t(slot)];
        if (t.accepted) {
            ++firmware_.imagesEqual;
            const fwbundle::Version& v = cfg_.bundle->versions[size_t(slot)];
            wire::Version installed;
            std::copy(std::begin(v.f), std::end(v.f), std::begin(installed.f));
            // Acceptance implies known, so sensor is set whenever the target is not the hub. The
            // version goes into cfg_, from which later version queries are answered.
            if (target == hubAddr_)
                (kind ? cfg_.app : cfg_.boot) = installed;
            else
                (kind ? sensor->app : sensor->boot) = installed;
        } else {
            ++firmware_.imagesRefused;
        }
        if (logger_) {
            char line[96];
            std::snprintf(line, sizeof line, "firmware %s target=%u kind=%s", t.accepted ? "installed" : "refused",
                unsigned(target), kind ? "app" : "boot");
            logger_(line);
        }
        takeOvers_.push_back(std::move(t));
        // t has been moved into takeOvers_, so the result is read from the last element there.
        planReplies(name, f, now, {}, true, takeOvers_.back().accepted ? ok : Status3{0, 0, 1});
        return true;
    }
    return false;
}

void Hub::startStreamingAt(int64_t atMs)
{
    std::lock_guard<std::mutex> lock(mutex_);
    startStreaming(atMs);
}

int Hub::ignoredQueries() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return ignoredQueries_;
}

// Expects mutex_ to be held, which is why startStreamingAt() wraps it. A call while already
// streaming changes nothing. A fresh start sets the tick count back to 0, so the performer's
// script begins anew, while the sensors' sequence numbers run on.
void Hub::startStreaming(int64_t at)
{
    if (streaming_)
        return;
    streaming_ = true;
    errorReportsSent_ = 0;
    nextErrorReportMs_ = double(at);
    nextTickMs_ = double(at);
    motionTick_ = 0;
    streamStartMs_ = double(at);
}

// Plans one frame per sensor for each tick up to now, so a late call makes up the ticks it missed.
// A frame holds two samples, which makes the period 2000 / frequency: 20 ms at 100. nextTickMs_ is
// a double so that a period such as 33.33 ms does not drift; just the time given to plan() is cut
// to whole milliseconds.
void Hub::emitMotionUpTo(int64_t now)
{
    if (!streaming_ || cfg_.dataFrequency == 0 || cfg_.sensors.empty())
        return;
    const double period = 2000.0 / double(cfg_.dataFrequency);
    const Failure* garbage = failureFor(Failure::Garbage, "");
    if (cfg_.performer && performerIndex_.empty()) {
        const auto& worn = cfg_.performer->sensors();
        for (size_t i = 0; i < worn.size(); ++i)
            performerIndex_[worn[i].id] = int(i);
    }
    while (nextTickMs_ <= double(now)) {
        const int64_t at = int64_t(nextTickMs_);
        const uint64_t tick = motionTick_++;
        // The callback runs with mutex_ held, so it must not call methods of this hub that take
        // the lock.
        if (cfg_.onMotionTick)
            cfg_.onMotionTick(tick);
        int instant = 0;
        const performer::Performer* source = held_ ? held_.get() : cfg_.performer.get();
        // A pose from setPose() repeats its instants, while the configured script stays on its
        // last one. With 100 instants, count 250 gives instant 50 for the held pose and 99 for the
        // script.
        if (held_) {
            instant = int(heldTick_++ % uint64_t(std::max(1, held_->instants())));
        } else if (source) {
            const int last = std::max(0, source->instants() - 1);
            instant = tick > uint64_t(last) ? last : int(tick);
        }
        for (const auto& s : cfg_.sensors) {
            uint8_t& seqRef = motionSeq_[s.id];
            // The sequence number is used up before the loss is decided, so a dropped frame leaves
            // a gap in the numbers. It wraps from 255 to 0.
            const uint8_t seq = seqRef++;
            auto& sc = sensors_[s.id];
            const Failure* loss = motionFailure(Failure::Loss, s.id);
            const Failure* dup = motionFailure(Failure::Duplicate, s.id);
            const Failure* bad = motionFailure(Failure::BadCrc, s.id);
            if (loss && chance(loss->value)) {
                ++sc.dropped;
                ++sc.pendingGap;
                continue;
            }
            uint8_t packed[kPackedMotionBytes];
            const auto worn = performerIndex_.find(s.id);
            if (pose_ == PerformerPose::Tumble) {
                // Two samples per frame, half a period apart, on the compass's time line.
                RawSample raw[2];
                for (int k = 0; k < 2; ++k) {
                    const performer::Sample smp = performer::tumbleSample((nextTickMs_ + k * period / 2) / 1000.0);
                    const double acc[3] = {smp.acc[0] * 204.8, smp.acc[1] * 204.8, smp.acc[2] * 204.8};
                    raw[k] = sampleFromQuaternion(smp.q.w, smp.q.x, smp.q.y, smp.q.z, acc, smp.gyro);
                }
                packMotion(raw[0], raw[1], packed);
            } else if (worn != performerIndex_.end()) {
                // Acceleration in g at the device's 204.8 counts per g, rate in deg/s.
                performer::Sample smp[2];
                // source is set here, since performerIndex_ is filled from cfg_.performer alone. A
                // held pose is built from the same configuration, so the sensor index fits both.
                source->samples(instant, worn->second, smp);
                RawSample raw[2];
                for (int k = 0; k < 2; ++k) {
                    const double acc[3] = {smp[k].acc[0] * 204.8, smp[k].acc[1] * 204.8, smp[k].acc[2] * 204.8};
                    raw[k] = sampleFromQuaternion(smp[k].q.w, smp[k].q.x, smp[k].q.y, smp[k].q.z, acc, smp[k].gyro);
                }
                packMotion(raw[0], raw[1], packed);
            } else {
                // A slow turn about a per-sensor axis, with small vectors.
                const double angle = 0.01 * double(seq) + 0.1 * s.id;
                const double c = std::cos(angle / 2), sn = std::sin(angle / 2);
                const double first[3] = {double(s.id), -double(s.id), double(seq % 16)};
                const double second[3] = {double(seq), 0, -double(seq)};
                const RawSample a = sampleFromQuaternion(c, sn, 0, 0, first, second);
                const RawSample b = sampleFromQuaternion(c, 0, sn, 0, first, second);
                packMotion(a, b, packed);
            }
            Bytes frame = motionFrame(seq, s.id, packed);
            if (garbage && chance(garbage->value)) {
                Bytes noise(1 + rng_() % 24);
                for (auto& b : noise)
                    b = uint8_t(rng_());
                plan(at, std::move(noise));
            }
            // A corrupted frame is still planned, but it counts as a gap like a lost one and does
            // not enter sentMotion_.
            if (bad && chance(bad->value)) {
                frame[35] ^= 0x5A;
                ++sc.corrupted;
                ++sc.pendingGap;
                plan(at, std::move(frame));
                continue;
            }
            // gapsBetweenSent counts the frames missing between two good ones: sent, lost, lost,
            // sent adds 2. Losses before the first good frame are discarded, and those after the
            // last one stay in pendingGap.
            if (sc.sent > 0)
                sc.gapsBetweenSent += sc.pendingGap;
            sc.pendingGap = 0;
            ++sc.sent;
            // The duplicate has the same bytes and sequence number as the frame planned after it,
            // and sent counts both.
            if (dup && chance(dup->value)) {
                ++sc.duplicated;
                ++sc.sent;
                if (cfg_.recordMotion)
                    sentMotion_.push_back(frame);
                plan(at, frame);
            }
            if (cfg_.recordMotion)
                sentMotion_.push_back(frame);
            plan(at, std::move(frame));
        }
        // Reports go out on motion ticks, so a gap of 50 ms at a period of 20 ms becomes 60. The
        // code is sent high byte first: 0x0205 goes as 0x02, 0x05.
        if (errorReportsSent_ < cfg_.errorReports && nextTickMs_ >= nextErrorReportMs_) {
            if (const Failure* er = failureFor(Failure::ErrorReport, "")) {
                uint8_t b[6] = {0x00, 0x00, 0x00, 0x31, uint8_t(er->value >> 8), uint8_t(er->value)};
                plan(at, replyFrame(6, 0, hubAddr_, kHost, b));
                ++errorReportsSent_;
                nextErrorReportMs_ = nextTickMs_ + cfg_.errorReportGapMs;
            }
        }
        nextTickMs_ += period;
    }
}

bool Hub::tumbleAt(double ms, double q[4]) const
{
    if (pose_ != PerformerPose::Tumble)
        return false;
    const performer::Quat t = performer::tumbleOrientation(ms / 1000.0);
    q[0] = t.w, q[1] = t.x, q[2] = t.y, q[3] = t.z;
    return true;
}

// Computes a reading as offset + soft * field in the sensor's frame + noise, then clamps and
// rounds it to 16 bits. With field 500, inclination 60 degrees, soft the identity and neither
// offset nor noise, a pose other than Tumble gives 250, 0, -433. With noise on, each axis draws
// from rng_.
void Hub::compassSample(double ms, int16_t out[3])
{
    const CompassModel& m = cfg_.compass;
    const double inc = m.inclinationDeg * M_PI / 180.0;
    // The field in the earth frame (X north, Y west, Z up), then in the sensor's.
    performer::Vec b{m.field * std::cos(inc), 0.0, -m.field * std::sin(inc)};
    double q[4];
    // The orientation turns sensor vectors into the earth frame, so its conjugate is needed to
    // bring the field the other way. In other poses the earth vector is used unturned.
    if (tumbleAt(ms, q))
        b = performer::rotate(performer::conj(performer::Quat{q[0], q[1], q[2], q[3]}), b);
    const double bs[3] = {b.x, b.y, b.z};
    for (int i = 0; i < 3; ++i) {
        double v = m.offset[size_t(i)];
        for (int k = 0; k < 3; ++k)
            v += m.soft[size_t(3 * i + k)] * bs[k];
        if (m.noise > 0)
            v += m.noise * gauss_(rng_);
        out[i] = int16_t(std::lround(std::clamp(v, -32768.0, 32767.0)));
    }
}

// Compass frames keep their own clock beside the motion ticks. They hold one sample each, so the
// period is 1000 / rate and not 2000. A configured rate of 0 or less falls back to the motion
// frequency.
void Hub::emitCompassUpTo(int64_t now)
{
    const int rate = cfg_.compass.rate > 0 ? cfg_.compass.rate : int(cfg_.dataFrequency);
    if (!compassRunning_ || rate <= 0)
        return;
    const double period = 1000.0 / double(rate);
    while (nextCompassMs_ <= double(now)) {
        const int64_t at = int64_t(nextCompassMs_);
        for (const auto& s : cfg_.sensors) {
            if (compassTarget_ != 0xFF && compassTarget_ != s.id)
                continue;
            // The count is kept in 64 bits for compassCounts(), and its low byte serves as the
            // frame's sequence number: count 256 goes out as 0.
            uint64_t& n = compassSent_[s.id];
            // Payload bytes 12-17 carry x, y and z.
            Bytes payload(18, 0);
            int16_t v[3];
            compassSample(nextCompassMs_, v);
            // Low byte first: a reading of 300 is stored as 0x2C, 0x01.
            for (int i = 0; i < 3; ++i) {
                payload[size_t(12 + 2 * i)] = uint8_t(uint16_t(v[i]));
                payload[size_t(13 + 2 * i)] = uint8_t(uint16_t(v[i]) >> 8);
            }
            plan(at, dataFrame(uint8_t(n), s.id, kHost, 0x21, payload));
            ++n;
        }
        nextCompassMs_ += period;
    }
}

// Appends the planned bytes due at now to out and returns how many there were. Motion and compass
// frames come into being here, so the stream depends on regular calls. Under a Stall failure
// without a command the queue is emptied and nothing is generated. The tick times stand still
// meanwhile, so the missed ticks are made up once the failure is removed.
size_t Hub::takeDue(int64_t now, Bytes& out)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (disconnected_)
        return 0;
    if (!failureFor(Failure::Stall, "")) {
        emitMotionUpTo(now);
        emitCompassUpTo(now);
    }
    else
        out_.clear();
    size_t n = 0;
    while (!out_.empty() && out_.front().at <= now) {
        auto& p = out_.front();
        out.insert(out.end(), p.bytes.begin(), p.bytes.end());
        n += p.bytes.size();
        out_.pop_front();
    }
    bytesOut_ += n;
    return n;
}

// Gives the earliest time at which takeDue() has work, or INT64_MAX when there is none. Tick times
// are rounded up: a tick at 33.3 is not yet due at 33, and a caller woken then would find nothing.
// The conditions for motion must match the early return in emitMotionUpTo(), or the caller would
// be woken for a tick that is not consumed.
int64_t Hub::nextEventMs() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (disconnected_ || failureFor(Failure::Stall, ""))
        return INT64_MAX;
    int64_t next = out_.empty() ? INT64_MAX : out_.front().at;
    if (streaming_ && cfg_.dataFrequency && !cfg_.sensors.empty()) {
        double t = nextTickMs_;
        int64_t ti = int64_t(t);
        if (double(ti) < t)
            ++ti;
        next = std::min(next, ti);
    }
    if (compassRunning_ && (cfg_.compass.rate > 0 || cfg_.dataFrequency)) {
        int64_t ti = int64_t(nextCompassMs_);
        if (double(ti) < nextCompassMs_)
            ++ti;
        next = std::min(next, ti);
    }
    return next;
}

// The lists are used in the order queued, one per correction round; an empty list stands for a
// round without failures. After the first call the answer to states follows the script as soon as
// a round has run.
void Hub::queueCorrectionRound(std::vector<uint8_t> failing)
{
    std::lock_guard<std::mutex> lk(mutex_);
    correctionQueue_.push_back(std::move(failing));
    correctionScripted_ = true;
}

int Hub::correctionRounds() const
{
    std::lock_guard<std::mutex> lk(mutex_);
    return correctionRounds_;
}

bool parsePerformerPose(const std::string& text, PerformerPose& out)
{
    static const std::pair<const char*, PerformerPose> kPoses[] = {{"T", PerformerPose::T}, {"A", PerformerPose::A},
        {"S", PerformerPose::S}, {"steady", PerformerPose::Steady}, {"walk", PerformerPose::Walk},
        {"jump", PerformerPose::Jump}, {"tumble", PerformerPose::Tumble}, {"script", PerformerPose::Script}};
    for (const auto& [name, pose] : kPoses)
        if (text == name) {
            out = pose;
            return true;
        }
    return false;
}

// Changes what the motion frames show while the stream runs on. Tumble needs no performer; the
// other poses fail if the configuration has none. Script leaves held_ empty, which sends
// emitMotionUpTo() back to the configured performer at the current tick and not at its beginning.
// degrees matters for T, A and S; applyControl() passes NaN when no angle was given.
bool Hub::setPose(PerformerPose pose, double degrees)
{
    if (pose == PerformerPose::Tumble) {
        std::lock_guard<std::mutex> lock(mutex_);
        pose_ = pose;
        held_.reset();
        return true;
    }
    if (!cfg_.performer)
        return false;
    std::shared_ptr<performer::Performer> held;
    if (pose != PerformerPose::Script) {
        // Same configuration, so the same mounting errors and heading as the script.
        held = std::make_shared<performer::Performer>(cfg_.performer->config());
        switch (pose) {
        case PerformerPose::T:
        case PerformerPose::A: {
            performer::Phase hold{performer::Phase::Hold, 1.0, pose == PerformerPose::T ? 0 : 1, 0};
            hold.armsDownDeg = degrees;
            held->add(hold);
            break;
        }
        case PerformerPose::S: {
            performer::Phase hold{performer::Phase::Hold, 1.0, 2, 0};
            hold.thighsForwardDeg = degrees;
            held->add(hold);
            break;
        }
        case PerformerPose::Steady: held->add({performer::Phase::Hold, 1.0, 4, 0}); break;
        case PerformerPose::Walk: held->add({performer::Phase::Walk, 8.0, 0, 10}); break;
        case PerformerPose::Jump:
            held->add({performer::Phase::Jump, 2.0, 0, 0.25});
            held->add({performer::Phase::Stand, 1.0});
            break;
        case PerformerPose::Script:
        case PerformerPose::Tumble:
            break;
        }
    }
    // The performer is built before the lock is taken, so receive() and takeDue() wait just for
    // the swap. heldTick_ returns to 0 with it so that the new pose begins at its first instant.
    std::lock_guard<std::mutex> lock(mutex_);
    pose_ = pose;
    held_ = std::move(held);
    heldTick_ = 0;
    return true;
}

PerformerPose Hub::pose() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return pose_;
}

void Hub::disconnectNow()
{
    std::lock_guard<std::mutex> lock(mutex_);
    disconnected_ = true;
    out_.clear();
}

// Lets the hub answer with another identity, number and pair of hub versions, while its sensors,
// failures and stream stay as they are. identity must point to five readable characters and needs
// no closing zero.
void Hub::swapIn(const char identity[5], uint32_t identityNumber, const wire::Version& boot, const wire::Version& app)
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::copy(identity, identity + 5, cfg_.identity);
    cfg_.identityNumber = identityNumber;
    cfg_.boot = boot;
    cfg_.app = app;
}

void Hub::addFailure(const Failure& failure)
{
    std::lock_guard<std::mutex> lock(mutex_);
    cfg_.failures.push_back(failure);
}

// An empty command removes the whole kind; a given one removes exact matches and leaves failures
// without a command in place. Value and sensor are not compared, so the control heal loss=5:3
// removes the loss failures of other sensors too.
void Hub::removeFailures(Failure::Kind kind, const std::string& command)
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto& all = cfg_.failures;
    all.erase(std::remove_if(all.begin(), all.end(),
                  [&](const Failure& f) { return f.kind == kind && (command.empty() || f.command == command); }),
        all.end());
}

void Hub::removeAllFailures()
{
    std::lock_guard<std::mutex> lock(mutex_);
    cfg_.failures.clear();
}

// Carries out one line of control text on a running hub: pose, correct-fail, disconnect, fail or
// heal. A line that cannot be used returns false, leaves the hub unchanged and puts the reason in
// error, which may be null.
bool applyControl(Hub& hub, const std::string& line, std::string* error)
{
    std::istringstream in(line);
    std::string word, arg, rest;
    in >> word >> arg;
    auto fail = [&](const std::string& why) {
        if (error)
            *error = why;
        return false;
    };
    if (word == "pose") {
        // "pose A 35": the pose as a person holds it, one angle (see setPose)
        std::string angle;
        in >> angle;
        if (in >> rest)
            return fail("too many words: " + line);
        PerformerPose pose;
        if (!parsePerformerPose(arg, pose))
            return fail("unknown pose \"" + arg + "\" (T, A, S, steady, walk, jump, tumble)");
        // NaN marks an angle that was not given and so keeps it apart from a given 0.
        double degrees = std::numeric_limits<double>::quiet_NaN();
        if (!angle.empty()) {
            if (pose != PerformerPose::T && pose != PerformerPose::A && pose != PerformerPose::S)
                return fail("pose " + arg + " takes no angle");
            char* end = nullptr;
            degrees = std::strtod(angle.c_str(), &end);
            const double low = pose == PerformerPose::S ? 0 : -90;
            // The range check is negated as a whole so that the text nan, which strtod() accepts,
            // fails it too.
            if (*end || !(degrees >= low && degrees <= 90))
                return fail("bad angle \"" + angle + "\" for pose " + arg +
                    (pose == PerformerPose::S ? " (thighs forward, 0 to 90)"
                                              : " (arms below the horizontal, -90 to 90)"));
        }
        if (!hub.setPose(pose, degrees))
            return fail("the hub has no performer");
        return true;
    }
    // pose has returned by now because it may have a third word; the other controls have two at
    // most.
    if (in >> rest)
        return fail("too many words: " + line);
    if (word == "correct-fail") {
        if (arg.empty())
            return fail("correct-fail needs a list of sensor ids or -");
        std::vector<uint8_t> ids;
        // A lone - queues an empty list, which is a round in which the sensors all pass.
        if (arg != "-") {
            std::stringstream list(arg);
            for (std::string id; std::getline(list, id, ',');) {
                char* end = nullptr;
                const long v = std::strtol(id.c_str(), &end, 10);
                if (id.empty() || *end || v <= 0 || v > 255)
                    return fail("bad sensor id \"" + id + "\"");
                ids.push_back(uint8_t(v));
            }
        }
        hub.queueCorrectionRound(ids);
        return true;
    }
    if (word == "disconnect" && arg.empty()) {
        hub.disconnectNow();
        return true;
    }
    if (word == "fail") {
        Failure f{};
        if (arg.empty() || !parseFailure(arg, f))
            return fail("unknown failure mode \"" + arg + "\"");
        hub.addFailure(f);
        return true;
    }
    if (word == "heal") {
        if (arg.empty()) {
            hub.removeAllFailures();
            return true;
        }
        // The text must parse in full, so heal delay=1 needs its number although just the kind and
        // the command are used.
        Failure f{};
        if (!parseFailure(arg, f))
            return fail("unknown failure mode \"" + arg + "\"");
        hub.removeFailures(f.kind, f.command);
        return true;
    }
    return fail("unknown control: " + line);
}

bool Hub::disconnected() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return disconnected_;
}

bool Hub::streaming() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return streaming_;
}

// Returns a copy made under the lock, as the other container getters below do, so a caller can go
// through it while the hub runs on.
std::map<std::string, CommandCount> Hub::commandCounts() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return commands_;
}

std::map<uint8_t, SensorCount> Hub::sensorCounts() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return sensors_;
}

uint64_t Hub::bytesReceived() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return bytesIn_;
}

uint64_t Hub::bytesSent() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return bytesOut_;
}

std::vector<CommandRecord> Hub::commandLog() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return log_;
}

std::string Hub::routerName() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return cfg_.routerName;
}

std::string Hub::routerPassword() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return cfg_.routerPassword;
}

// Tells whether the stored settings would let the hub connect: its router is in cfg_.routers, the
// password equals the known one, and the host address has text on both sides of its colon, which
// rules out :5000 and pc: alike. An open router expects an empty password, so a leftover one
// fails, and so does a secured router without a known password. host may be null and is written on
// success alone.
bool Hub::canJoin(std::string* host) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    const auto router = std::find_if(cfg_.routers.begin(), cfg_.routers.end(),
        [this](const wire::RouterItem& r) { return r.name == cfg_.routerName; });
    if (router == cfg_.routers.end())
        return false;
    std::string expected;
    if (router->protection != 0) {
        const auto known = cfg_.routerPasswords.find(router->name);
        if (known == cfg_.routerPasswords.end())
            return false;
        expected = known->second;
    }
    if (expected != cfg_.routerPassword)
        return false;
    const auto colon = cfg_.hostAddress.find(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 >= cfg_.hostAddress.size())
        return false;
    if (host)
        *host = cfg_.hostAddress;
    return true;
}

std::string Hub::hostAddress() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return cfg_.hostAddress;
}

// The report goes through the ordinary queue, so it does not depend on the motion stream and does
// not count towards cfg_.errorReports.
void Hub::injectErrorReport(int64_t atMs, uint16_t code)
{
    std::lock_guard<std::mutex> lock(mutex_);
    uint8_t b[6] = {0x00, 0x00, 0x00, 0x31, uint8_t(code >> 8), uint8_t(code)};
    plan(atMs, replyFrame(6, 0, hubAddr_, kHost, b));
}

// Takes no lock, as the methods here do not change dataFrequency. A frequency of 0 gives 0.0,
// meaning no motion frames.
double Hub::motionPeriodMs() const
{
    return cfg_.dataFrequency ? 2000.0 / double(cfg_.dataFrequency) : 0.0;
}

double Hub::streamStartMs() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return streamStartMs_;
}

std::vector<Bytes> Hub::sentMotion() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return sentMotion_;
}

std::map<uint8_t, uint64_t> Hub::compassCounts() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return compassSent_;
}

bool Hub::compassRunning() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return compassRunning_;
}

FirmwareCounts Hub::firmwareCounts() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return firmware_;
}

std::vector<TakeOver> Hub::takeOvers() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return takeOvers_;
}

std::vector<std::array<uint8_t, 16>> Hub::issuedKeys() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return issuedKeys_;
}

InstalledVersions Hub::installedVersions() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    InstalledVersions v;
    v.boot = cfg_.boot;
    v.app = cfg_.app;
    for (const auto& s : cfg_.sensors)
        v.sensors[s.id] = {s.boot, s.app};
    return v;
}

// Carries the result of installedVersions() into a configuration, so that a hub built from it
// starts with the firmware an earlier one took over. Each pair holds boot first, then application.
// Sensors that installed does not list keep their versions, and listed ids without a sensor in cfg
// are passed over.
void applyInstalled(Config& cfg, const InstalledVersions& installed)
{
    cfg.boot = installed.boot;
    cfg.app = installed.app;
    for (auto& s : cfg.sensors) {
        const auto it = installed.sensors.find(s.id);
        if (it != installed.sensors.end()) {
            s.boot = it->second.first;
            s.app = it->second.second;
        }
    }
}

std::map<uint8_t, std::array<float, 12>> Hub::compassParams() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return compassParams_;
}

bool Hub::tumbling() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return pose_ == PerformerPose::Tumble;
}

// Reads eight hex digits as four bytes in written order: 0a1b2c3d gives 0x0a, 0x1b, 0x2c, 0x3d.
// The check up front keeps stoul() from throwing, and out is untouched on failure.
bool parseKeyBytes(const std::string& text, std::array<uint8_t, 4>& out)
{
    if (text.size() != 8 || text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        return false;
    for (size_t i = 0; i < 4; ++i)
        out[i] = uint8_t(std::stoul(text.substr(2 * i, 2), nullptr, 16));
    return true;
}

namespace {
using M3 = std::array<double, 9>;
// Matrices are stored row by row, with element (i, j) at 3 * i + j.
M3 mul3(const M3& a, const M3& b)
{
    M3 r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                r[size_t(3 * i + j)] += a[size_t(3 * i + k)] * b[size_t(3 * k + j)];
    return r;
}
// Divides the adjugate by the determinant, so m needs a determinant other than 0.
M3 inverse3(const M3& m)
{
    const double a = m[0], b = m[1], c = m[2], d = m[3], e = m[4], f = m[5], g = m[6], h = m[7], i = m[8];
    const double det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
    return {(e * i - f * h) / det, (c * h - b * i) / det, (b * f - c * e) / det, (f * g - d * i) / det,
        (a * i - c * g) / det, (c * d - a * f) / det, (d * h - e * g) / det, (b * g - a * h) / det,
        (a * e - b * d) / det};
}
}  // namespace

// Builds soft as R * D * R^T, a stretch by the eigenvalues along three axes that the rotation R
// has turned away from x, y and z. The columns of R are the turned unit vectors. The result is
// symmetric, on which ellipsoidMatrix() relies, and the eigenvalues must differ from 0 so that it
// can be inverted.
void CompassModel::setSoftIron(const std::array<double, 3>& eigenvalues, double x, double y, double z, double degrees)
{
    const performer::Quat q = performer::axisAngle(x, y, z, degrees);
    M3 r{};
    for (int col = 0; col < 3; ++col) {
        const performer::Vec v =
            performer::rotate(q, performer::Vec{col == 0 ? 1.0 : 0.0, col == 1 ? 1.0 : 0.0, col == 2 ? 1.0 : 0.0});
        r[size_t(col)] = v.x;
        r[size_t(3 + col)] = v.y;
        r[size_t(6 + col)] = v.z;
    }
    const M3 d{eigenvalues[0], 0, 0, 0, eigenvalues[1], 0, 0, 0, eigenvalues[2]};
    const M3 rt{r[0], r[3], r[6], r[1], r[4], r[7], r[2], r[5], r[8]};
    soft = mul3(mul3(r, d), rt);
}

// Gives M such that (v - offset)^T * M * (v - offset) = 1 for readings v without noise. There v -
// offset is soft * b with |b| = field, so M is inv^T * inv / field^2, and inv^T equals inv when
// soft is symmetric. With soft the identity and field 500 the diagonal is 1 / 250000 = 0.000004.
// field must not be 0.
std::array<double, 9> CompassModel::ellipsoidMatrix() const
{
    const M3 inv = inverse3(soft);
    M3 m = mul3(inv, inv);
    for (double& v : m)
        v /= field * field;
    return m;
}

// Gives the upper triangular U that maps v - offset onto the unit sphere: 0.002 on the diagonal
// for soft the identity and field 500. Later elements use earlier ones, so the order of the lines
// matters, and the entries below the diagonal stay 0. The roots need a positive definite M.
std::array<double, 9> CompassModel::correctionFactor() const
{
    // Cholesky, written out for 3 x 3: M = U^T U.
    const M3 m = ellipsoidMatrix();
    M3 u{};
    u[0] = std::sqrt(m[0]);
    u[1] = m[1] / u[0];
    u[2] = m[2] / u[0];
    u[4] = std::sqrt(m[4] - u[1] * u[1]);
    u[5] = (m[5] - u[1] * u[2]) / u[4];
    u[8] = std::sqrt(m[8] - u[2] * u[2] - u[5] * u[5]);
    return u;
}

uint64_t Hub::framesRejected() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return rejected_;
}

// Reads one router per line from tab-separated fields, skipping empty lines and lines that start
// with #. The fields Lab, -52, 6 and secured give strength -52, value 6 and protection 1. Results
// gather in list and secrets and are moved out after the last line has passed, so an error leaves
// the caller's routers and passwords as they were.
bool parseRouterFile(const std::string& text, std::vector<wire::RouterItem>& routers,
    std::map<std::string, std::string>& passwords, std::string* error)
{
    std::vector<wire::RouterItem> list;
    std::map<std::string, std::string> secrets;
    size_t lineNo = 0;
    // On a last line without a newline, end becomes the text's size and start one more, which ends
    // the loop. A closing newline yields one more empty line, which is skipped.
    for (size_t start = 0; start <= text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        ++lineNo;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        std::vector<std::string> fields;
        for (size_t from = 0;;) {
            const size_t tab = line.find('\t', from);
            fields.push_back(line.substr(from, tab == std::string::npos ? std::string::npos : tab - from));
            if (tab == std::string::npos)
                break;
            from = tab + 1;
        }
        // The message holds the line number and the reason but not the line's text, which may
        // contain a password. The passwords gathered so far are overwritten before the maps are
        // released.
        const auto fail = [&](const char* why) {
            if (error)
                *error = "router file line " + std::to_string(lineNo) + ": " + why;
            for (auto& [name, secret] : secrets)
                std::fill(secret.begin(), secret.end(), '\0');
            return false;
        };
        if (fields.size() < 4 || fields.size() > 5)
            return fail("expected NAME, LEVEL, CHANNEL, open|secured and an optional PASSWORD");
        if (fields[0].size() > 32)
            return fail("a router name has at most 32 bytes");
        char* rest = nullptr;
        const long level = std::strtol(fields[1].c_str(), &rest, 10);
        if (fields[1].empty() || *rest || level < -128 || level > 0)
            return fail("the level is a whole number of dBm from -128 to 0");
        const long channel = std::strtol(fields[2].c_str(), &rest, 10);
        if (fields[2].empty() || *rest || channel < 0 || channel > 255)
            return fail("the channel is a number from 0 to 255");
        if (fields[3] != "open" && fields[3] != "secured")
            return fail("the fourth field is open or secured");
        const bool secured = fields[3] == "secured";
        if (!secured && fields.size() == 5 && !fields[4].empty())
            return fail("an open router has no password");
        wire::RouterItem item;
        item.name = fields[0];
        item.strength = int8_t(level);
        item.value = uint8_t(channel);
        item.protection = secured ? 1 : 0;
        list.push_back(item);
        // A secured router without a fifth field gets no entry, and canJoin() then returns false
        // for it.
        if (secured && fields.size() == 5)
            secrets[item.name] = fields[4];
        std::fill(line.begin(), line.end(), '\0');
        for (auto& f : fields)
            std::fill(f.begin(), f.end(), '\0');
    }
    routers = std::move(list);
    // The caller's old passwords are overwritten first, because the move assignment would release
    // their strings with the text still in them.
    for (auto& [name, secret] : passwords)
        std::fill(secret.begin(), secret.end(), '\0');
    passwords = std::move(secrets);
    return true;
}

} // namespace hubsim
