// The single-instance record collector: whole, split and joined records, and the inputs
// that close the connection.
#include "app/shell/instancemessages.h"
#include "app/shell/instancerecords.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <cstdint>

namespace {

// Records built here byte by byte, independently of the program's builders.
QByteArray record(const QByteArray& text, uint32_t reserved = 0, int lengthDelta = 0, bool nul = true)
{
    // Layout: four magic bytes, the reserved word, the announced total, the text and, if asked
    // for, a NUL. record("Active") announces 12 + 6 + 1 = 19. lengthDelta falsifies only the
    // announced number, not the bytes that follow.
    QByteArray r("WMSG");
    auto le = [&r](uint32_t v) {
        // Lowest byte first whatever the host's byte order: 19 becomes 13 00 00 00 in hex.
        for (int i = 0; i < 4; ++i) r.append(char((v >> (8 * i)) & 0xff));
    };
    le(reserved);
    le(uint32_t(12 + text.size() + (nul ? 1 : 0) + lengthDelta));
    r.append(text);
    if (nul) r.append('\0');
    return r;
}

TEST(InstanceRecords, ActiveRecordOfTheBuilderIsNineteenBytesAndCollected)
{
    char* m = makeActiveMessage();
    // The copy and its length must be taken before freeMessage, since m is gone afterwards.
    const QByteArray bytes(m, int(messageLength(m)));
    freeMessage(m);
    EXPECT_EQ(bytes.size(), 19);
    EXPECT_EQ(bytes, record("Active"));
    InstanceRecordCollector c;
    EXPECT_EQ(c.feed(bytes), QList<QByteArray>{"Active"});
    EXPECT_FALSE(c.isBad());
}

TEST(InstanceRecords, SplitOverThreeWritesIsHandledOnce)
{
    const QByteArray r = record("Open /tmp/walk.raw");
    InstanceRecordCollector c;
    // The record has 12 + 18 + 1 = 31 bytes. The first cut falls one byte into the reserved word,
    // the second two bytes into the text, so both a partial header and a partial text have to be
    // kept between calls.
    EXPECT_TRUE(c.feed(r.left(5)).isEmpty());
    EXPECT_TRUE(c.feed(r.mid(5, 9)).isEmpty());
    EXPECT_EQ(c.feed(r.mid(14)), QList<QByteArray>{"Open /tmp/walk.raw"});
    EXPECT_EQ(c.pending(), 0);
}

TEST(InstanceRecords, TwoRecordsInOneWriteBothInOrder)
{
    InstanceRecordCollector c;
    EXPECT_EQ(c.feed(record("Self Introduction a") + record("Active")),
              (QList<QByteArray>{"Self Introduction a", "Active"}));
}

TEST(InstanceRecords, AnySplitGivesTheSameRecords)
{
    const QByteArray all = record("Active") + record("Open x.raw") + record("Self Introduction peer");
    // The three records take 19 + 23 + 35 = 77 bytes, so the last step feeds everything at once
    // and step 1 feeds single bytes.
    for (int step : {1, 7, 13, all.size()}) {
        InstanceRecordCollector c;
        QList<QByteArray> got;
        for (int at = 0; at < all.size(); at += step) got += c.feed(all.mid(at, step));
        EXPECT_EQ(got, (QList<QByteArray>{"Active", "Open x.raw", "Self Introduction peer"})) << step;
    }
}

struct BadCase
{
    const char* what;
    QByteArray bytes;
};

TEST(InstanceRecords, BadHeadersCloseTheConnectionWithoutReadingPastTheBytes)
{
    QByteArray zeroLength = record("Active");
    // Bytes 8 to 11 hold the announced length.
    zeroLength[8] = zeroLength[9] = zeroLength[10] = zeroLength[11] = 0;
    QByteArray foreign = record("Active");
    foreign[0] = 'X';
    // The explicit size keeps the zero bytes; without it the array would end at the first of them.
    QByteArray overLong("WMSG\0\0\0\0", 8);
    overLong.append(QByteArray("\x01\x00\x01\x00", 4));  // 65537
    // The fourth case announces 12 + 0 - 1 = 11 bytes, less than the 13 of an empty text with its
    // NUL.
    const BadCase cases[] = {
        {"zero length", zeroLength},
        {"foreign magic", foreign},
        {"reserved word not 0", record("Active", 1)},
        {"shorter than a header and a NUL", record("", 0, -1, false)},
        {"over-long", overLong},
    };
    for (const BadCase& bc : cases) {
        InstanceRecordCollector c;
        // A good record follows each bad header, in the same write and again in a later one.
        // Neither may be delivered: once bad, the collector stays bad.
        EXPECT_TRUE(c.feed(bc.bytes + record("Active")).isEmpty()) << bc.what;
        EXPECT_TRUE(c.isBad()) << bc.what;
        EXPECT_TRUE(c.feed(record("Active")).isEmpty()) << bc.what;
    }
}

TEST(InstanceRecords, RecordWithoutNulIsSkippedAndTheNextStillCounts)
{
    InstanceRecordCollector c;
    // The first record announces 18 bytes and has 18, so its end is known and the next header is
    // found. Only the text is dropped, and the connection stays usable.
    EXPECT_EQ(c.feed(record("Active", 0, 0, false) + record("Active")), QList<QByteArray>{"Active"});
    EXPECT_FALSE(c.isBad());
}

TEST(InstanceRecords, AnnouncedButNotYetReceivedWaits)
{
    InstanceRecordCollector c;
    // 12 + 1000 + 1 = 1013 bytes are announced. The first 100 stay pending until the other 913
    // arrive.
    const QByteArray r = record(QByteArray(1000, 'a'));
    EXPECT_TRUE(c.feed(r.left(100)).isEmpty());
    EXPECT_EQ(c.pending(), 100);
    EXPECT_EQ(c.feed(r.mid(100)).size(), 1);
}

}  // namespace
