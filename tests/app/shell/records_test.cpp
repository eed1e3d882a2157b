/*
 * Pins the byte layout of the records that the message builders produce. Each record is held by a
 * smart pointer that returns it through freeMessage, and decode takes it apart by fixed offsets
 * into separate copies for comparison. The announced total steers the decoding, so a wrong total
 * also shows up as a wrong text.
 */
#include "app/shell/instancemessages.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <cstdint>
#include <memory>

namespace {

// Record buffers must go back through freeMessage rather than delete. unique_ptr does not call
// this for a null pointer.
struct Freer {
    void operator()(char* m) const { freeMessage(m); }
};
using Record = std::unique_ptr<char, Freer>;

// Reads a record as the single-instance server does: header, then the NUL-ended text.
struct Decoded {
    QByteArray magic;
    // Starts at 1 so that a word that was never read cannot pass as 0.
    std::uint32_t zero = 1;
    std::uint32_t total = 0;
    QByteArray text;
    bool nulTerminated = false;
};

Decoded decode(const char* m)
{
    // Plain char may be signed, and bytes from 0x80 up would then spoil the words put together
    // below.
    const auto* p = reinterpret_cast<const unsigned char*>(m);
    Decoded d;
    d.magic = QByteArray(m, 4);
    // The top byte is widened first, because shifting a promoted int by 24 could reach its sign
    // bit.
    d.zero = p[4] | (p[5] << 8) | (p[6] << 16) | (std::uint32_t(p[7]) << 24);
    d.total = p[8] | (p[9] << 8) | (p[10] << 16) | (std::uint32_t(p[11]) << 24);
    // 13 is the header of 12 plus the final NUL: a total of 19 leaves 6 bytes, "Active". A total
    // below 13 would give a negative size.
    d.text = QByteArray(m + 12, int(d.total) - 13);
    d.nulTerminated = m[d.total - 1] == '\0';
    return d;
}

TEST(InstanceMessages, Active)
{
    Record r(makeActiveMessage());
    ASSERT_TRUE(r);
    const Decoded d = decode(r.get());
    EXPECT_EQ(d.magic, "WMSG");
    EXPECT_EQ(d.zero, 0u);
    EXPECT_EQ(d.total, 19u);
    EXPECT_EQ(d.text, "Active");
    EXPECT_TRUE(d.nulTerminated);
    EXPECT_EQ(messageLength(r.get()), 19u);
}

TEST(InstanceMessages, OpenLengths)
{
    struct Case {
        QString path;
        std::uint32_t total;
        QByteArray text;
    };
    // The totals count UTF-8 bytes, not characters. The last path has 21 characters but 22 bytes,
    // so 12 + 5 + 22 + 1 = 40. An empty path still gives the prefix: 12 + 5 + 1 = 18.
    const Case cases[] = {
        {QString(), 18, "Open "},
        {QStringLiteral("C:/data/walk.raw"), 34, "Open C:/data/walk.raw"},
        {QString::fromUtf8("/home/t\xC3\xA4nzer/walk.raw"), 12 + 5 + 22 + 1,
         QByteArray("Open /home/t\xC3\xA4nzer/walk.raw")},
    };
    for (const Case& c : cases) {
        Record r(makeOpenMessage(c.path));
        ASSERT_TRUE(r);
        const Decoded d = decode(r.get());
        EXPECT_EQ(d.magic, "WMSG");
        EXPECT_EQ(d.total, c.total) << c.path.toStdString();
        EXPECT_EQ(d.text, c.text);
        EXPECT_TRUE(d.nulTerminated);
        // The text decodes back to the path as UTF-8.
        EXPECT_EQ(QString::fromUtf8(d.text.mid(5)), c.path);
    }
}

TEST(InstanceMessages, NullPrefix)
{
    // A null prefix adds nothing: 12 + 1 + 1 = 14.
    Record r(makeTextMessage(nullptr, QStringLiteral("x")));
    ASSERT_TRUE(r);
    EXPECT_EQ(decode(r.get()).total, 14u);
    EXPECT_EQ(decode(r.get()).text, "x");
}

}  // namespace
