/*
 * Turns each request to the hub into an exchange and its answer into plain values. Simple requests
 * go through sendCommand() or requestData(); those followed by a list run a lambda inside
 * exchange(), which waits for the acknowledgement, then the answer, then the message, and returns
 * Retry to be run again or a final result. Message bodies are copied with their counts held to the
 * bytes received. Texts that carry a password are wiped after use, including the copy the codec
 * keeps for resending. The streaming flag follows the commands that start and stop the data.
 */
#include "zucore/comm/kovaprotocol.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace zucore::comm::internal {

namespace {
// Ids of the messages that bring the data after an answer; waits and decoding are matched on them.
// Serials have two ids because the form that starts the stream puts a frequency before the count.
constexpr uint32_t kMsgReady = 0x04070000;
constexpr uint32_t kMsgHubVersions = 0x04010000;
constexpr uint32_t kMsgIdentityRecord = 0x04150000;
constexpr uint32_t kMsgRouter = 0x04180000;
constexpr uint32_t kMsgHost = 0x04190000;
constexpr uint32_t kMsgSerials = 0x04730000;
constexpr uint32_t kMsgSerialsRate = 0x047C0000;
constexpr uint32_t kMsgStates = 0x047A0000;
constexpr uint32_t kMsgStatesReset = 0x04740000;
constexpr uint32_t kMsgVersions = 0x0471C000;

// Wipes a byte range the compiler may not drop.
void wipeBytes(void* p, size_t n)
{
    volatile uint8_t* v = static_cast<volatile uint8_t*>(p);
    while (n--)
        *v++ = 0;
}
// The bytes are overwritten before clear(), which by itself sets the length to zero and leaves the
// text in the buffer.
void wipeString(std::string& s)
{
    if (!s.empty())
        wipeBytes(&s[0], s.size());
    s.clear();
}

// Reads the 8-byte item count at the given offset. A record too short to hold it counts as having
// no items, so callers need no length check of their own.
uint64_t readCount(const std::vector<uint8_t>& rec, size_t at)
{
    uint64_t n = 0;
    if (rec.size() >= at + 8)
        std::memcpy(&n, rec.data() + at, 8);
    return n;
}

// Copies at most as many items as the record has room for. With 28 bytes, items from offset 8 and
// an item size of 5, a count of 1000 is cut to 4. T must match the layout on the wire byte for
// byte, as items are copied raw.
template <typename T>
void appendItems(const std::vector<uint8_t>& rec, size_t at, uint64_t count, std::vector<T>& out)
{
    const size_t room = rec.size() > at ? (rec.size() - at) / sizeof(T) : 0;
    count = std::min<uint64_t>(count, room);
    for (uint64_t i = 0; i < count; ++i) {
        T item;
        std::memcpy(&item, rec.data() + at + i * sizeof(T), sizeof(T));
        out.push_back(item);
    }
}
} // namespace

KovaProtocol::KovaProtocol(IODevice* link, const Clock* clock) : Protocol(1, link, "Kova", clock) {}

// Sends the mode to the sensor and then, whatever came of that, once more to destination 0. The
// caller learns just the first result; the second is dropped.
int KovaProtocol::sendSensorMode(uint8_t destination, uint8_t mode)
{
    const int first = sendCommandAwaitReady(0x20000026, &mode, 1, destination, RetryPolicy{0, 1000, 1500, 500});
    sendCommand(0x20000026, &mode, 1, 0, RetryPolicy{0, 2000, 500, 500});
    return first;
}

// Zeroes the payload in the codec's stored frame but keeps its first seven and last two bytes: of
// a 20-byte frame, bytes 7 to 17. The frame cannot usefully be resent afterwards, so this belongs
// after the exchange has ended.
void KovaProtocol::wipeLastCommand()
{
    size_t len = 0;
    const uint8_t* f = codec_.lastCommand(&len);
    if (f && len > 9)
        wipeBytes(const_cast<uint8_t*>(f) + 7, len - 9);
}

int KovaProtocol::setSplitText(uint32_t word, const std::string& first, const std::string& second)
{
    std::string text;
    // Room for both texts, the colon and the NUL is taken at once. Growing step by step could move
    // the text and leave a copy of the password in freed memory that wipeString() would not reach.
    text.reserve(first.size() + second.size() + 2);
    text += first;
    text += ':';
    text += second;
    // The closing NUL is sent too: "net" and "key" become "net:key", 8 bytes in all.
    const int r = sendCommand(word, text.c_str(), text.size() + 1, 0);
    wipeString(text);
    return r;
}

int KovaProtocol::setWifiRouter(const std::string& name, const std::string& password)
{
    const int r = setSplitText(23, name, password);
    // Has to follow setSplitText(), because a retry inside the exchange still needs the stored
    // frame whole.
    wipeLastCommand();
    return r;
}

int KovaProtocol::setWifiRouterLong(const std::string& name, const std::string& password)
{
    const int r = setSplitText(68, name, password);
    wipeLastCommand();
    return r;
}

int KovaProtocol::writeCompassParameters(uint8_t sensorId, const float values[12])
{
    return sendCommand(0xE0000011, values, 12 * sizeof(float), sensorId);
}

int KovaProtocol::setHostAddress(const std::string& addressText)
{
    return sendCommand(25, addressText.c_str(), addressText.size() + 1, 0);
}

int KovaProtocol::sendToSensor13(uint8_t sensorId)
{
    return sendCommand(0x20000013, nullptr, 0, sensorId);
}

int KovaProtocol::sendToSensor10(uint8_t sensorId)
{
    return sendCommand(0x20000010, nullptr, 0, sensorId);
}

// Accepts four commands and answers LinkFailed to others without sending. For 47 the streaming
// flag drops before the send, so it is off even if the hub does not confirm.
int KovaProtocol::sendFixedCommand(int command)
{
    if (command != 46 && command != 47 && command != 48 && command != 67)
        return LinkFailed;
    if (command == 47)
        setStreaming(false);
    return sendCommand(uint32_t(command), nullptr, 0, 0);
}

int KovaProtocol::sendSensorSetting(int32_t value)
{
    return sendCommand(55, &value, sizeof value, 0);
}

int KovaProtocol::readFirmwareKey(std::string& key)
{
    const int r = requestData(30, kMsgKeyRecord, kHubAddress);
    if (r != Success)
        return r;
    std::vector<uint8_t> rec;
    if (!decodePop(kMsgKeyRecord, rec, true))
        return LinkFailed;
    key.assign(rec.begin(), rec.end());
    // The record is wiped once copied, which leaves the copy in key for the caller to look after.
    wipeBytes(rec.data(), rec.size());
    return Success;
}

// Copies the first 17 bytes and ignores further ones; a shorter record is a failure and leaves the
// caller's array untouched. The version data begins at record + 1.
int KovaProtocol::readHubVersions(uint8_t record[17])
{
    const int r = requestData(0x2000001A, kMsgHubVersions, kHubAddress);
    if (r != Success)
        return r;
    std::vector<uint8_t> rec;
    if (!decodePop(kMsgHubVersions, rec) || rec.size() < 17)
        return LinkFailed;
    std::memcpy(record, rec.data(), 17);
    return Success;
}

int KovaProtocol::readHubIdentity(uint8_t address, uint8_t record[10])
{
    const int r = requestData(0x20000020, kMsgIdentityRecord, address, RetryPolicy{3, 500, 500, 500});
    if (r != Success)
        return r;
    std::vector<uint8_t> rec;
    if (!decodePop(kMsgIdentityRecord, rec) || rec.size() < 10)
        return LinkFailed;
    std::memcpy(record, rec.data(), 10);
    return Success;
}

int KovaProtocol::readTwoTexts(uint32_t word, uint32_t id, std::string& first, std::string& second)
{
    const int r = requestData(word, id, 0, RetryPolicy{3, 500, 500, 500});
    if (r != Success)
        return r;
    std::vector<uint8_t> rec;
    // The router record carries the router's password.
    if (!decodePop(id, rec, true) || rec.size() < 8)
        return LinkFailed;
    // The record: a pointer to the second text, then the two NUL-ended texts.
    const char* p = reinterpret_cast<const char*>(rec.data() + 8);
    const size_t n = rec.size() - 8;
    const size_t firstLen = strnlen(p, n);
    first.assign(p, firstLen);
    // With the six bytes "ab", NUL, "cd", NUL the first length is 2 and the second text starts at
    // 3. If the first text has no NUL it takes up the whole rest and the second is empty.
    if (firstLen + 1 < n)
        second.assign(p + firstLen + 1, strnlen(p + firstLen + 1, n - firstLen - 1));
    else
        second.clear();
    wipeBytes(rec.data(), rec.size());
    return Success;
}

int KovaProtocol::readWifiRouter(std::string& name, std::string& password)
{
    return readTwoTexts(22, kMsgRouter, name, password);
}

int KovaProtocol::readHostAddress(std::string& address, int32_t& port)
{
    std::string portText;
    const int r = readTwoTexts(24, kMsgHost, address, portText);
    if (r == Success)
        port = int32_t(std::strtol(portText.c_str(), nullptr, 10));
    return r;
}

int KovaProtocol::beginFirmwareTransfer(uint32_t imageSize)
{
    return sendCommand(27, &imageSize, sizeof imageSize, 0, RetryPolicy{3, 500, 10000, 500});
}

int KovaProtocol::sendFirmwareBlock(const uint8_t* data, size_t len)
{
    return sendCommand(0x4000001C, data, len, kHubAddress, RetryPolicy{3, 500, 10000, 500});
}

int KovaProtocol::finishFirmwareTransfer(uint8_t target, uint32_t kind)
{
    return sendCommand(29, &kind, sizeof kind, target, RetryPolicy{3, 500, 10000, 500});
}

// Common path for requests answered by a list: acknowledgement, answer, then the message with
// listId. The three times are separate because the hub may work long before it answers and then
// send the list at once. record is written just when the list itself arrives.
int KovaProtocol::listExchange(uint32_t word, const void* payload, size_t len, int ackMs, int answerMs,
                               int listMs, uint32_t listId, std::vector<uint8_t>& record)
{
    return exchange(word, payload, len, 0, 4, [&](const uint8_t* cmd, int& last) {
        HWCP_REPLY r{};
        if (const int s = ackStep(cmd, r, ackMs, last); s != Proceed)
            return s;
        if (const int s = waited(waitForAnswer(cmd, &r, answerMs), last); s != Proceed)
            return s;
        // The list follows a zero status or bytes 1, 7 and a nonzero third byte. So 1, 7, 3 leads
        // on to the list, while 1, 7, 0 ends the exchange with Specific.
        const bool listFollows = statusZero(r) || (r.bytes[3] == 1 && r.bytes[4] == 7 && r.bytes[5] != 0);
        if (r.bytes[3] == 1 && r.bytes[4] == 7 && r.bytes[5] == 0)
            return int(Specific);
        if (!listFollows) {
            // last keeps the reason for this failed attempt, and Retry asks exchange() for another
            // one.
            last = AnswerRefused;
            return Retry;
        }
        uint32_t id = listId;
        // id goes in as the wanted message and comes back as the one that arrived. A different one
        // is popped so that it does not stay at the head of the queue for the next request.
        if (const int s = waited(waitForMessage(cmd, &id, listMs), last); s != Proceed)
            return s;
        if (id != listId) {
            codec_.popMessage();
            return int(NoticeInstead);
        }
        return int(decodePop(listId, record) ? Success : LinkFailed);
    });
}

int KovaProtocol::querySensorVersions(std::vector<kova::HWCP_SENSOR_VERSION>& items)
{
    std::vector<uint8_t> rec;
    const int r = listExchange(39, nullptr, 0, 500, 20000, 100, kMsgVersions, rec);
    // Items are appended, so a caller who wants just this answer passes an empty vector.
    if (r == Success)
        appendItems(rec, 8, readCount(rec, 0), items);
    return r;
}

// A nonzero startFlag also starts the stream and changes the record: a 4-byte frequency, the count
// at 4 and the items from 12. With 0 the count is at 0 and the items start at 8. Reading one form
// with the offsets of the other would give a wrong count.
int KovaProtocol::querySensorSerials(int32_t startFlag, std::vector<KovaSerialItem>& items, uint32_t* freq)
{
    std::vector<uint8_t> rec;
    const uint32_t id = startFlag ? kMsgSerialsRate : kMsgSerials;
    const int r = listExchange(40, &startFlag, sizeof startFlag, 500, 20000, 100, id, rec);
    if (r != Success)
        return r;
    if (startFlag) {
        uint32_t f = 0;
        // A record shorter than 12 bytes gives frequency 0 and, through readCount(), no items.
        if (rec.size() >= 12)
            std::memcpy(&f, rec.data(), 4);
        if (freq)
            *freq = f;
        appendItems(rec, 12, readCount(rec, 4), items);
        setStreaming(true);
    } else {
        appendItems(rec, 8, readCount(rec, 0), items);
    }
    return r;
}

int KovaProtocol::querySensorStates(std::map<uint8_t, uint32_t>& states)
{
    std::vector<uint8_t> rec;
    const int r = listExchange(51, nullptr, 0, 500, 20000, 20000, kMsgStates, rec);
    if (r != Success)
        return r;
    states.clear();
    // An item is five bytes, the sensor id and a 4-byte value. A 19-byte record has room for (19 -
    // 8) / 5 = 2 of them, whatever count it states.
    const uint64_t n = std::min<uint64_t>(readCount(rec, 0), rec.size() >= 8 ? (rec.size() - 8) / 5 : 0);
    for (uint64_t i = 0; i < n; ++i) {
        const uint8_t* item = rec.data() + 8 + i * 5;
        uint32_t v = 0;
        std::memcpy(&v, item + 1, 4);
        // If a sensor is listed twice, its last value stays.
        states[item[0]] = v;
    }
    return r;
}

int KovaProtocol::querySensorsWithFlag(std::set<uint8_t>& ids)
{
    std::map<uint8_t, uint32_t> states;
    const int r = querySensorStates(states);
    if (r == Success)
        for (const auto& [id, v] : states)
            if (v & 0x40)
                ids.insert(id);
    return r;
}

int KovaProtocol::startStreaming(int32_t gyroMode, KovaStartInfo& info)
{
    return exchange(64, &gyroMode, sizeof gyroMode, 0, 4, [&](const uint8_t* cmd, int& last) {
        HWCP_REPLY r{};
        if (const int s = ackStep(cmd, r, 1500, last, true); s != Proceed)
            return s;
        if (const int s = waited(waitForAnswer(cmd, &r, 10000), last); s != Proceed)
            return s;
        if (r.bytes[3] == 1 && r.bytes[4] == 7 && r.bytes[5] == 0)
            return int(Specific);
        // Unlike listExchange(), another answer ends the request here instead of asking for a new
        // attempt.
        if (!(statusZero(r) || (r.bytes[3] == 1 && r.bytes[4] == 7)))
            return int(AnswerRefused);

        struct Step {
            uint32_t id;
            int timeoutMs;
        };
        // The hub's four messages are awaited in this order, each with its own time limit. Another
        // message in between ends the start with NoticeInstead.
        const Step steps[] = {{kMsgSerialsRate, 2000}, {kMsgHubVersions, 4000}, {kMsgIdentityRecord, 2000},
                              {kMsgVersions, 2000}};
        // Collected in a local object, so info changes just when all four messages have come and a
        // new attempt starts from empty lists.
        KovaStartInfo got;
        for (const Step& st : steps) {
            uint32_t id = st.id;
            if (const int s = waited(waitForMessage(cmd, &id, st.timeoutMs), last); s != Proceed)
                return s;
            if (id != st.id) {
                codec_.popMessage();
                return int(NoticeInstead);
            }
            std::vector<uint8_t> rec;
            if (!decodePop(st.id, rec))
                return int(LinkFailed);
            if (st.id == kMsgSerialsRate) {
                if (rec.size() >= 4)
                    std::memcpy(&got.dataFrequency, rec.data(), 4);
                appendItems(rec, 12, readCount(rec, 4), got.serials);
            } else if (st.id == kMsgHubVersions) {
                // A short record fills just the bytes it has; the rest keep the values
                // KovaStartInfo starts with.
                std::memcpy(got.hubVersions, rec.data(), std::min<size_t>(17, rec.size()));
            } else if (st.id == kMsgIdentityRecord) {
                std::memcpy(got.hubIdentity, rec.data(), std::min<size_t>(10, rec.size()));
            } else {
                appendItems(rec, 8, readCount(rec, 0), got.versions);
            }
        }
        info = std::move(got);
        setStreaming(true);
        return int(Success);
    });
}

int KovaProtocol::scanWifiRouters(std::list<HWCP_LISTITEM>& routers, std::function<bool()> cancelled)
{
    // Lives until the function returns, so the stop test holds for the whole exchange and can
    // still be asked in the last line.
    const CancelScope cancel(*this, std::move(cancelled));
    const int r = exchange(34, nullptr, 0, 0, 4, [&](const uint8_t* cmd, int& last) {
        HWCP_REPLY r{};
        if (const int s = ackStep(cmd, r, 1500, last); s != Proceed)
            return s;
        // The list (or a notice) may take up to a minute while the hub scans.
        auto take = [this](uint32_t* found) {
            uint32_t id = 0;
            // Works through the waiting messages until a list or a notice is at the head, passing
            // others to routeOther(). The loop relies on that call to move the queue on.
            while (codec_.currentMessageId(&id)) {
                if (id == kMsgTextList || id == kMsgLongTextList || id == kMsgEvent) {
                    *found = id;
                    return true;
                }
                routeOther(id);
            }
            return false;
        };
        uint32_t found = 0;
        // Asked before the first wait, because the list may have been read together with the
        // acknowledgement; waiting on the link first could then use up the whole minute.
        bool have = take(&found);
        const int64_t start = clock_->nowMs();
        while (!have) {
            // The minute runs from the start of the wait, not from the last data: after 45000 ms
            // of other traffic 15000 are left.
            const int64_t remaining = 60000 - (clock_->nowMs() - start);
            if (remaining <= 0 || stopGraceOver())
                break;
            // Waits just when no bytes are pending. If the wait ends without data, a link error is
            // final, while a plain timeout or a stop leaves the loop without a list.
            if (link_->bytesAvailable() <= 0 && !waitLink(int(remaining))) {
                if (link_->hasError())
                    return int(LinkFailed);
                break;
            }
            bool readSomething = false;
            if (readFeed(buffer_.size(), &readSomething))
                have = take(&found);
        }
        if (!have) {
            last = TimedOut;
            return Retry;
        }
        std::vector<uint8_t> rec;
        if (found == kMsgEvent) {
            codec_.popMessage();
            return int(NoticeInstead);
        }
        if (!decodePop(found, rec))
            return int(NoticeInstead);
        const uint64_t n = readCount(rec, 0);
        std::vector<HWCP_LISTITEM> items;
        appendItems(rec, 8, n, items);
        routers.assign(items.begin(), items.end());
        // An empty list counts as NoticeInstead, so Success means at least one router was found.
        return int(routers.empty() ? NoticeInstead : Success);
    });
    // A stop turns a failure into Cancelled, but a list that arrived just before the stop is still
    // handed over as Success.
    return r != Success && cancel.cancelled() ? int(Cancelled) : r;
}

int KovaProtocol::resetSensorStates(std::map<uint8_t, uint32_t>& states)
{
    return exchange(66, nullptr, 0, 0, 4, [&](const uint8_t* cmd, int& last) {
        HWCP_REPLY r{};
        if (const int s = ackStep(cmd, r, 500, last, true); s != Proceed)
            return s;
        if (const int s = waited(waitForAnswer(cmd, &r, 10000), last); s != Proceed)
            return s;
        // A zero status means no message will follow, so the wait is skipped and the result is
        // Specific, not Success.
        if (statusZero(r)) {
            states.clear();
            return int(Specific);
        }
        if (!(r.bytes[3] == 1 && r.bytes[4] == 7))
            return int(AnswerRefused);
        uint32_t id = kMsgStatesReset;
        if (const int s = waited(waitForMessage(cmd, &id, 2000), last); s != Proceed)
            return s;
        // Popped before the id is tested, so the message leaves the queue in either case. Its
        // arrival is what counts; the content is not decoded and states comes back empty.
        codec_.popMessage();
        if (id != kMsgStatesReset)
            return int(NoticeInstead);
        states.clear();
        return int(Success);
    });
}

} // namespace zucore::comm::internal
