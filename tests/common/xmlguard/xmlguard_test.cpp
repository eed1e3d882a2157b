// The limits of every XML file read: size, nesting depth, no document type declaration.
#include <gtest/gtest.h>

#include <QDomDocument>
#include <QFile>
#include <QTemporaryDir>

#include "common/xmlguard/xmlguard.h"

namespace {

QByteArray nested(int levels, const QByteArray& open = "<a>", const QByteArray& close = "</a>")
{
    QByteArray out;
    for (int i = 0; i < levels; ++i)
        out += open;
    for (int i = 0; i < levels; ++i)
        out += close;
    return out;
}

// An element with `count` attributes, each value holding `value`.
QByteArray attributes(int count, const QByteArray& value = "1")
{
    QByteArray out = "<r";
    for (int i = 0; i < count; ++i)
        out += " a" + QByteArray::number(i) + "=\"" + value + "\"";
    return out + "/>";
}

// A parameter file whose element holds `count` attributes, in UTF-7 after an ASCII
// declaration: every '<', '=' and '>' is written "+ADw-", "+AD0-", "+AD4-".
QByteArray utf7Attributes(int count)
{
    QByteArray out = "<?xml version=\"1.0\" encoding=\"UTF-7\"?>\n+ADw-parameters";
    for (int i = 0; i < count; ++i)
        out += " a" + QByteArray::number(i) + "+AD0-'1'";
    return out + "/+AD4-";
}

// The same in EBCDIC (code page 037) after an ASCII declaration.
QByteArray ebcdicAttributes(int count)
{
    // code page 037 for the characters used below
    const auto ebcdic = [](char c) -> char {
        if (c >= '0' && c <= '9')
            return char(0xF0 + (c - '0'));
        switch (c) {
        case 'a':
            return char(0x81);
        case 'r':
            return char(0x99);
        case ' ':
            return char(0x40);
        case '<':
            return char(0x4C);
        case '>':
            return char(0x6E);
        case '/':
            return char(0x61);
        case '=':
            return char(0x7E);
        case '\'':
            return char(0x7D);
        default:
            return '?';
        }
    };
    QByteArray body = "<r";
    for (int i = 0; i < count; ++i)
        body += " a" + QByteArray::number(i) + "='1'";
    body += "/>";
    for (char& c : body)
        c = ebcdic(c);
    return "<?xml version=\"1.0\" encoding=\"IBM037\"?>" + body;
}

// The document in UTF-16, little-endian without a byte order mark or big-endian with one.
QByteArray utf16(const QString& text, bool bigEndianWithMark)
{
    QByteArray out;
    if (bigEndianWithMark)
        out += "\xFE\xFF";
    for (const QChar c : text) {
        const char lo = char(c.unicode() & 0xFF), hi = char(c.unicode() >> 8);
        if (bigEndianWithMark)
            out.append(hi).append(lo);
        else
            out.append(lo).append(hi);
    }
    return out;
}

}  // namespace

TEST(XmlGuard, LimitsTable)
{
    const int depth = xmlguard::kMaxDepth;
    QByteArray wide = "<r>";
    while (wide.size() < xmlguard::kMaxBytes - 100)
        wide += "<v k=\"1\">2</v>";
    wide += "</r>";
    const QByteArray tooLarge = wide.left(wide.size() - 4) + QByteArray(200, ' ') + "</r>";
    const int most = xmlguard::kMaxAttributes;
    QByteArray manyAttributes = "<r";  // the whole size allowed, in one element
    for (int i = 0; manyAttributes.size() < xmlguard::kMaxBytes - 20; ++i)
        manyAttributes += " a" + QByteArray::number(i, 36) + "=''";
    manyAttributes += "/>";
    // '=' and '>' in values, comments, sections and instructions are no attributes
    const QByteArray signsElsewhere = "<?xml version=\"1.0\"?><?pi a=1 b=2?><p>" +
        QByteArray("<!-- x=1 -->").repeated(200) + "<![CDATA[" + QByteArray("a=1 ").repeated(200) + "]]>" +
        attributes(most, "=>'=") + "</p>";
    const struct {
        const char* name;
        QByteArray xml;
        bool passes;  // withinLimits
        bool builds;  // setContent
    } cases[] = {
        {"a small document", "<?xml version=\"1.0\"?><p v=\"2.0\"><a k=\"x\">1</a></p>", true, true},
        {"as deep as allowed", nested(depth), true, true},
        {"one level deeper", nested(depth + 1), false, false},
        {"200,000 levels left open", QByteArray("<p>").repeated(200000), false, false},
        {"deep behind an undeclared prefix", "<x:r>" + nested(depth + 1) + "</x:r>", false, false},
        {"a document type declaration", "<!DOCTYPE r [<!ENTITY a \"aaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]><r>&b;</r>",
            false, false},
        {"as large as allowed", wide, true, true},
        {"as many attributes as allowed", attributes(most), true, true},
        {"one attribute more", attributes(most + 1), false, false},
        {"one attribute more in single quotes", attributes(most + 1).replace('"', '\''), false, false},
        {"one attribute more in a later element", "<p><a/>" + attributes(most + 1) + "</p>", false, false},
        {"1 MB of attributes in one element", manyAttributes, false, false},
        {"signs outside start tags", signsElsewhere, true, true},
        {"one byte too many", tooLarge, false, false},
        // A fault ends the look: the document's own reader reports it; only the builder
        // is refused it.
        // the readers decode what the declaration names: the count would see no attribute
        {"UTF-7 side file with 1,000 attributes", utf7Attributes(1000), false, false},
        {"UTF-7 side file with one attribute", utf7Attributes(1), false, false},
        {"EBCDIC side file with 1,000 attributes", ebcdicAttributes(1000), false, false},
        {"UTF-8 declared", "<?xml version=\"1.0\" encoding='utf-8'?><p/>", true, true},
        {"UTF-16 declared on UTF-8 bytes", "<?xml version=\"1.0\" encoding=\"UTF-16\"?><p/>", false, false},
        {"UTF-16 with as many attributes as allowed",
            utf16("<?xml version=\"1.0\" encoding=\"UTF-16\"?>" + QString::fromLatin1(attributes(most)), true), true,
            true},
        {"UTF-16 with one attribute more", utf16(QString::fromLatin1(attributes(most + 1)), false), false, false},
        {"UTF-32", QByteArray("<\0\0\0p\0\0\0/\0\0\0>\0\0\0", 16), false, false},
        {"a start tag as long as allowed", "<p a=\"" + QByteArray(xmlguard::kMaxTagBytes - 9, 'x') + "\"/>", true,
            true},
        {"a start tag one byte longer", "<p a=\"" + QByteArray(xmlguard::kMaxTagBytes - 8, 'x') + "\"/>", false, false},
        {"cut short", "<p><a>1</a><a>", true, false},
        {"not well-formed", "<p><a></p>", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QString why;
        EXPECT_EQ(xmlguard::withinLimits(c.xml, &why), c.passes) << why.toStdString();
        EXPECT_EQ(why.isEmpty(), c.passes);
        QDomDocument doc;
        why.clear();
        EXPECT_EQ(xmlguard::setContent(doc, c.xml, &why), c.builds) << why.toStdString();
        EXPECT_EQ(why.isEmpty(), c.builds);
    }
}

TEST(XmlGuard, ReadFileStopsAtTheLimit)
{
    QTemporaryDir dir;
    const QString small = dir.filePath("small.xml"), large = dir.filePath("large.xml");
    QFile f(small);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<p/>");
    f.close();
    QFile g(large);
    ASSERT_TRUE(g.open(QIODevice::WriteOnly));
    ASSERT_TRUE(g.resize(300 * 1024 * 1024));  // sparse: nothing of it is read
    g.close();
    QByteArray out;
    QString why;
    EXPECT_TRUE(xmlguard::readFile(small, &out, &why));
    EXPECT_EQ(out, QByteArray("<p/>"));
    out = "kept";
    EXPECT_FALSE(xmlguard::readFile(large, &out, &why));
    EXPECT_FALSE(why.isEmpty());
    EXPECT_EQ(out, QByteArray("kept"));
    // A device claims no size: at most one byte past the limit is read.
    EXPECT_FALSE(xmlguard::readFile(QStringLiteral("/dev/zero"), &out, &why));
    EXPECT_FALSE(xmlguard::readFile(dir.filePath("missing.xml"), &out, &why));
}
