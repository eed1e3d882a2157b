/*
 * Checks how version strings are read from a section of an ELF file, and that damaged files yield
 * none. Inputs are built in memory in layers: encodeBlock makes the version block, elfImage wraps
 * it in a minimal image, and the fixture's write puts that into a temporary file for
 * WinFileVersion to open. Which strings come back depends on the block's translation pairs and on
 * the user language id, a process-wide setting that tests put back to 0. The closing tests cover
 * prepared seed files, the built program's own version and the mapping from locales to language
 * ids.
 */
#include "app/shell/fileversion.h"
#include "platform/locale/userlanguage.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// ---- An encoder of the version block and of small ELF images, written for the tests.

void put16(QByteArray& b, unsigned v)
{
    // Low byte first, so 0x0409 is stored as 09 04. Bits above the low sixteen are dropped without
    // notice, so counts and string lengths passed in must stay below 65536.
    b.append(char(v & 0xFF));
    b.append(char((v >> 8) & 0xFF));
}

void put32(QByteArray& b, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        b.append(char((v >> (8 * i)) & 0xFF));
}

void put64(QByteArray& b, quint64 v)
{
    put32(b, quint32(v));
    put32(b, quint32(v >> 32));
}

// Overwrites four bytes that already exist, where put32 appends; at + 4 must not exceed the
// array's size.
void set32(QByteArray& b, int at, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = char((v >> (8 * i)) & 0xFF);
}

struct Table {
    unsigned language;
    unsigned codePage;
    std::vector<std::pair<std::string, std::string>> strings;
};

// Lays out a 16-byte header, then the payload: a counted list of translation pairs, then counted
// tables whose keys and values each carry a 16-bit length and no terminator. Translations and
// tables are not checked against each other, so a block can hold a table that no translation
// names.
QByteArray encodeBlock(const std::vector<std::pair<unsigned, unsigned>>& translations, const std::vector<Table>& tables)
{
    QByteArray payload;
    put16(payload, unsigned(translations.size()));
    for (const auto& t : translations) {
        put16(payload, t.first);
        put16(payload, t.second);
    }
    put16(payload, unsigned(tables.size()));
    for (const Table& t : tables) {
        put16(payload, t.language);
        put16(payload, t.codePage);
        put16(payload, unsigned(t.strings.size()));
        for (const auto& s : t.strings) {
            put16(payload, unsigned(s.first.size()));
            payload.append(s.first.data(), int(s.first.size()));
            put16(payload, unsigned(s.second.size()));
            payload.append(s.second.data(), int(s.second.size()));
        }
    }
    QByteArray block("VXVB");
    put16(block, 1);
    put16(block, 0);
    // The stored length covers the header too: 4 + 2 + 2 + 4 + 4 = 16 bytes before the payload.
    // The checksum after it covers the payload alone, so a test can alter the length, at offset 8,
    // and leave the checksum valid.
    put32(block, quint32(16 + payload.size()));
    put32(block, quint32(crc32(0, reinterpret_cast<const Bytef*>(payload.constData()), uInt(payload.size()))));
    return block + payload;
}

// An ELF image with a string table and one section of the given name and contents.
QByteArray elfImage(const QByteArray& data, bool is64 = true, const char* name = ".vexo_version",
                    quint32 type = 1 /* bits in the file */)
{
    // The explicit length 11 keeps the embedded zero bytes; without it the array would end at the
    // first one and be empty. Offset 0 is the empty name, offset 1 is .shstrtab, and the added
    // name starts at 11.
    QByteArray shstr("\0.shstrtab\0", 11);
    const int nameOff = shstr.size();
    shstr.append(name);
    shstr.append('\0');
    const int ehsize = is64 ? 64 : 52;
    const int shentsize = is64 ? 64 : 40;
    // The order in the file is header, names, data, section headers. With the default name the
    // string table has 11 + 13 + 1 = 25 bytes, so in a 64-bit image the data starts at 64 + 25 =
    // 89.
    const int strOff = ehsize;
    const int dataOff = strOff + shstr.size();
    const int shoff = dataOff + data.size();

    QByteArray img;
    // The literal is split because E is a hexadecimal digit: written in one piece, the escape
    // would take it in as part of the number.
    img.append("\x7f" "ELF", 4);
    img.append(char(is64 ? 2 : 1));
    img.append(char(1));
    img.append(char(1));
    img.append(QByteArray(9, '\0'));
    put16(img, 1);                    // relocatable
    put16(img, is64 ? 62 : 3);        // machine
    put32(img, 1);                    // version
    if (is64) {
        put64(img, 0);                // entry
        put64(img, 0);                // program headers
        put64(img, quint64(shoff));
    } else {
        put32(img, 0);
        put32(img, 0);
        put32(img, quint32(shoff));
    }
    put32(img, 0);                    // flags
    put16(img, unsigned(ehsize));
    put16(img, 0);
    put16(img, 0);
    put16(img, unsigned(shentsize));
    put16(img, 3);                    // sections
    put16(img, 1);                    // string table index
    img.append(shstr);
    img.append(data);
    // Appends one section header. The fields written add up to 64 or 40 bytes, which has to match
    // shentsize, since a reader steps through the table by that size.
    auto header = [&](quint32 nm, quint32 ty, quint64 off, quint64 size) {
        put32(img, nm);
        put32(img, ty);
        if (is64) {
            put64(img, 0);
            put64(img, 0);
            put64(img, off);
            put64(img, size);
            put32(img, 0);
            put32(img, 0);
            put64(img, 1);
            put64(img, 0);
        } else {
            put32(img, 0);
            put32(img, 0);
            put32(img, quint32(off));
            put32(img, quint32(size));
            put32(img, 0);
            put32(img, 0);
            put32(img, 1);
            put32(img, 0);
        }
    };
    header(0, 0, 0, 0);
    header(1, 3, quint64(strOff), quint64(shstr.size()));
    header(quint32(nameOff), type, quint64(dataOff), quint64(data.size()));
    return img;
}

std::vector<std::pair<std::string, std::string>> nineKeys(const std::string& version)
{
    return {{"CompanyName", "Tavrel"},          {"ProductName", "Vexo Sorbel"},
            {"InternalName", "VexoSorbel"},     {"ProductVersion", version},
            {"OriginalFileName", "fixture.bin"}, {"FileDescription", "fixture"},
            {"FileVersion", version},           {"LegalCopyright", "(C)"},
            {"LastChange", "today"}};
}

class VersionTest : public ::testing::Test
{
protected:
    void TearDown() override { platform::setUserDefaultLangId(0); }
    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir_.filePath(name);
        QFile f(path);
        // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value. The file is closed when f goes out of scope, so the bytes are written
        // out before the caller opens the path.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    QTemporaryDir dir_;
};

void expectEmpty(const WinFileVersion& v)
{
    EXPECT_TRUE(v.companyName().isEmpty());
    EXPECT_TRUE(v.productName().isEmpty());
    EXPECT_TRUE(v.internalName().isEmpty());
    EXPECT_TRUE(v.productVersion().isEmpty());
    EXPECT_TRUE(v.originalFileName().isEmpty());
    EXPECT_TRUE(v.fileDescription().isEmpty());
    EXPECT_TRUE(v.fileVersion().isEmpty());
    EXPECT_TRUE(v.legalCopyright().isEmpty());
    EXPECT_TRUE(v.lastChange().isEmpty());
}

TEST_F(VersionTest, OnlyTranslationPairIsReadThroughTheFirstPair)
{
    platform::setUserDefaultLangId(0x0804);
    const QString path =
        write("a.bin", elfImage(encodeBlock({{0x0409, 1200}}, {{0x0409, 1200, nineKeys("2.5.0.1")}})));
    WinFileVersion v;
    ASSERT_TRUE(v.open(path));
    EXPECT_EQ(v.companyName(), "Tavrel");
    EXPECT_EQ(v.productName(), "Vexo Sorbel");
    EXPECT_EQ(v.internalName(), "VexoSorbel");
    EXPECT_EQ(v.productVersion(), "2.5.0.1");
    EXPECT_EQ(v.originalFileName(), "fixture.bin");
    EXPECT_EQ(v.fileDescription(), "fixture");
    EXPECT_EQ(v.fileVersion(), "2.5.0.1");
    EXPECT_EQ(v.legalCopyright(), "(C)");
    EXPECT_EQ(v.lastChange(), "today");
}

TEST_F(VersionTest, StringsUnderOtherPairs)
{
    struct Case {
        unsigned userLang;
        Table table;
    };
    const Case cases[] = {
        {0x0804, {0x0804, 1200, {{"FileVersion", "second"}}}},  // user language, file code page
        {0x0804, {0x0409, 1252, {{"FileVersion", "third"}}}},   // file language, 1252
        {0x0804, {0x0804, 1252, {{"FileVersion", "fourth"}}}},  // user language, 1252
    };
    int i = 0;
    for (const Case& c : cases) {
        platform::setUserDefaultLangId(std::uint16_t(c.userLang));
        const QString path = write(QString("p%1.bin").arg(i++), elfImage(encodeBlock({{0x0409, 1200}}, {c.table})));
        WinFileVersion v;
        ASSERT_TRUE(v.open(path));
        EXPECT_EQ(v.fileVersion().toStdString(), c.table.strings[0].second);
        EXPECT_TRUE(v.companyName().isEmpty());
    }
    // A table no pair names stays unread.
    platform::setUserDefaultLangId(0x0409);
    const QString path =
        write("none.bin", elfImage(encodeBlock({{0x0409, 1200}}, {{0x0407, 1252, {{"FileVersion", "x"}}}})));
    // open succeeds because the block itself is sound; only the lookup finds nothing.
    WinFileVersion v;
    ASSERT_TRUE(v.open(path));
    EXPECT_TRUE(v.fileVersion().isEmpty());
}

TEST_F(VersionTest, SecondPathKeepsTheFirstFile)
{
    const QString a = write("a.bin", elfImage(encodeBlock({{0x0409, 1200}}, {{0x0409, 1200, nineKeys("1.0")}})));
    const QString b = write("b.bin", elfImage(encodeBlock({{0x0409, 1200}}, {{0x0409, 1200, nineKeys("9.9")}})));
    WinFileVersion v;
    ASSERT_TRUE(v.open(a));
    // The second call reports success without loading b: an object that has loaded a file keeps
    // it, so another file needs another object.
    EXPECT_TRUE(v.open(b));
    EXPECT_EQ(v.fileVersion(), "1.0");
}

TEST_F(VersionTest, ThirtyTwoBitImage)
{
    const QString a =
        write("a32.bin", elfImage(encodeBlock({{0x0409, 1200}}, {{0x0409, 1200, nineKeys("3.2")}}), false));
    WinFileVersion v;
    ASSERT_TRUE(v.open(a));
    EXPECT_EQ(v.fileVersion(), "3.2");
}

TEST_F(VersionTest, BrokenFilesGiveNothing)
{
    const QByteArray good = encodeBlock({{0x0409, 1200}}, {{0x0409, 1200, nineKeys("1.0")}});
    QByteArray badCrc = good;
    // Turns the final y of today into x. The lengths still fit, so only the checksum can reveal
    // the change.
    badCrc[good.size() - 1] = char(badCrc[good.size() - 1] ^ 0x01);
    QByteArray longer = good;
    // Claims 40 bytes more than the section holds, while the payload and its checksum stay intact.
    set32(longer, 8, quint32(good.size() + 40));
    const QByteArray image = elfImage(good);

    // In the truncated image the block is whole; the missing 30 bytes belong to the last 64-byte
    // section header, the one that describes it.
    const std::vector<std::pair<const char*, QByteArray>> cases = {
        {"no block", elfImage(QByteArray("other"), true, ".data")},
        {"empty section", elfImage(QByteArray())},
        {"truncated block", elfImage(good.left(good.size() - 7))},
        {"length beyond section", elfImage(longer)},
        {"checksum", elfImage(badCrc)},
        {"no translation", elfImage(encodeBlock({}, {{0x0409, 1200, nineKeys("1.0")}}))},
        {"section without bits", elfImage(good, true, ".vexo_version", 8)},
        {"truncated image", image.left(image.size() - 30)},
        {"not an image", QByteArray("plain text, no header at all, just words")},
        {"empty file", QByteArray()},
    };
    for (const auto& c : cases) {
        WinFileVersion v;
        EXPECT_FALSE(v.open(write("broken.bin", c.second))) << c.first;
        expectEmpty(v);
    }
    WinFileVersion missing;
    EXPECT_FALSE(missing.open(dir_.filePath("missing.bin")));
    expectEmpty(missing);
    WinFileVersion before;
    expectEmpty(before);
}

TEST_F(VersionTest, FailedOpenDoesNotStickAndNextFileLoads)
{
    WinFileVersion v;
    // Two failures in a row show that a failed open is not taken for a loaded file, which would
    // make the next call return true.
    EXPECT_FALSE(v.open(dir_.filePath("missing.bin")));
    EXPECT_FALSE(v.open(dir_.filePath("missing.bin")));
    const QString a = write("a.bin", elfImage(encodeBlock({{0x0409, 1200}}, {{0x0409, 1200, nineKeys("4.0")}})));
    EXPECT_TRUE(v.open(a));
    EXPECT_EQ(v.fileVersion(), "4.0");
}

TEST(VersionSeeds, FuzzSeedsAreSoundImages)
{
    const QDir seeds(QStringLiteral(VS_SOURCE_DIR "/fuzz/corpus/version_block"));
    const QStringList files = seeds.entryList(QDir::Files);
    // Without this an empty or misplaced directory would let the loop pass with nothing checked.
    ASSERT_FALSE(files.isEmpty());
    for (const QString& f : files) {
        WinFileVersion v;
        EXPECT_TRUE(v.open(seeds.absoluteFilePath(f))) << f.toStdString();
        EXPECT_EQ(v.fileVersion(), "1.0.0") << f.toStdString();
    }
}

TEST(BuiltProgram, ReportsTheProjectVersion)
{
    std::unique_ptr<FileVersion> v(createFileVersion(1));
    ASSERT_TRUE(v);
    EXPECT_EQ(v->fileVersion(), VS_PROJECT_VERSION);
    EXPECT_EQ(v->productVersion(), VS_PROJECT_VERSION);
    EXPECT_EQ(v->companyName(), "Tavrel");
    EXPECT_EQ(createFileVersion(0), nullptr);
    EXPECT_EQ(createFileVersion(2), nullptr);
    EXPECT_EQ(createFileVersion(3), nullptr);
}

TEST(UserLanguage, LocalesAsLanguageIds)
{
    EXPECT_EQ(platform::langIdForLocale(QLocale(QLocale::English, QLocale::UnitedStates)), 0x0409);
    EXPECT_EQ(platform::langIdForLocale(QLocale(QLocale::Chinese, QLocale::China)), 0x0804);
    EXPECT_EQ(platform::langIdForLocale(QLocale(QLocale::German, QLocale::Germany)), 0x0407);
    // The low ten bits are the language and the rest the region: 0x0809 is 2 * 1024 + 9 and 0x0409
    // is 1 * 1024 + 9, both English.
    EXPECT_EQ(platform::langIdForLocale(QLocale(QLocale::English, QLocale::UnitedKingdom)), 0x0809);
    platform::setUserDefaultLangId(0x0804);
    EXPECT_EQ(platform::userDefaultLangId(), 0x0804);
    platform::setUserDefaultLangId(0);
}

}  // namespace
