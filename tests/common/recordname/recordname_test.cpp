// The recording-name check: what it refuses, and that an accepted name stays in its folder.
#include "common/recordname/recordname.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

namespace {

// Holds recordname::isValid to its promises in three ways: a table of names with their expected
// verdicts, names right at the 255-byte limit, and accepted names resolved below a folder. Paths
// are worked out as text, so no file or folder has to exist. The suffix passed along is part of
// what is judged.
struct NameCase {
    const char* label;
    QString name;
    bool valid;
};

QString withChar(ushort code)
{
    // The character sits in the middle, so a refusal cannot come from a rule about the first or
    // last one. A QString carries its length, so code 0 stays inside the name and does not end it.
    return QStringLiteral("take") + QChar(code) + QStringLiteral("1");
}

TEST(RecordName, RefusesSeparatorsReservedAndControlCharactersAndDotNames)
{
    const NameCase cases[] = {
        {"plain", QStringLiteral("Scene_1"), true},
        {"inner spaces", QStringLiteral("take 1"), true},
        {"non-ASCII", QStringLiteral("Aufnahme \u00e4\u4e2d"), true},
        {"dots inside", QStringLiteral("a.b..c"), true},
        {"empty", QString(), false},
        {"dot", QStringLiteral("."), false},
        {"dot dot", QStringLiteral(".."), false},
        {"slash", withChar('/'), false},
        {"backslash", withChar('\\'), false},
        {"double quote", withChar('"'), false},
        {"colon", withChar(':'), false},
        {"asterisk", withChar('*'), false},
        {"question mark", withChar('?'), false},
        {"less than", withChar('<'), false},
        {"greater than", withChar('>'), false},
        {"bar", withChar('|'), false},
        {"tab", withChar('\t'), false},
        {"NUL", withChar(0), false},
        {"U+001F", withChar(0x1f), false},
        {"DEL", withChar(0x7f), false},
        {"newline", withChar('\n'), false},
        {"climb out", QStringLiteral("../x"), false},
        {"climb out, back", QStringLiteral("..\\x"), false},
        {"absolute", QStringLiteral("/etc/x"), false},
    };
    for (const NameCase& c : cases)
        EXPECT_EQ(recordname::isValid(c.name, QStringLiteral(".raw")), c.valid) << c.label;
}

TEST(RecordName, CountsTheFileNameInUtf8BytesWithItsSuffix)
{
    // 251 + ".raw" = 255 bytes passes; one more byte does not.
    EXPECT_TRUE(recordname::isValid(QString(251, QLatin1Char('a')), QStringLiteral(".raw")));
    EXPECT_FALSE(recordname::isValid(QString(252, QLatin1Char('a')), QStringLiteral(".raw")));
    // 85 three-byte characters are 255 bytes: no room left for the suffix.
    const QString wide(85, QChar(0x4e2d));
    EXPECT_TRUE(recordname::isValid(wide));
    // 85 * 3 + 4 = 259 bytes, although name and suffix have just 89 characters: a count of
    // characters would let this through.
    EXPECT_FALSE(recordname::isValid(wide, QStringLiteral(".raw")));
}

TEST(RecordName, AnAcceptedNameNeverLeavesItsFolder)
{
    const QString folder = QStringLiteral("/data/takes");
    const QString parts[] = {QStringLiteral(".."), QStringLiteral("/"), QString(QChar(0)), QStringLiteral("."),
                             QStringLiteral("a"), QStringLiteral("\\")};
    // Every name of up to three of the parts: accepted ones resolve to a direct child.
    for (const QString& a : parts)
        for (const QString& b : parts)
            for (const QString& c : parts) {
                const QString name = a + b + c;
                if (!recordname::isValid(name, QStringLiteral(".raw")))
                    continue;
                // cleanPath resolves the dots without touching the disk. Were "../a" accepted,
                // "/data/takes/../a.raw" would become "/data/a.raw", and its folder "/data" would
                // fail the comparison.
                const QString path = QDir::cleanPath(folder + QLatin1Char('/') + name + QStringLiteral(".raw"));
                EXPECT_EQ(QFileInfo(path).path(), folder) << name.toStdString();
            }
}

}  // namespace
