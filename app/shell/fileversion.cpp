/*
 * Loads a program file's version block and answers text queries from it. A successful open keeps
 * the block with its first translation, the language and code page under which the strings are
 * looked up. Each accessor then searches the block anew, trying fallback pairs, and gives an empty
 * string if nothing is loaded or found.
 */
#include "app/shell/fileversion.h"

#include "app/shell/versionblock.h"
#include "platform/locale/userlanguage.h"

#include <QCoreApplication>
#include <QFileInfo>

struct WinFileVersion::Record {
    std::uint16_t codePage = 0;
    std::uint16_t language = 0;
    QByteArray block;  // empty while nothing is loaded
};

// Defined here, where Record is complete, because the unique_ptr needs its full type to delete it.
WinFileVersion::WinFileVersion() = default;
WinFileVersion::~WinFileVersion() = default;

bool WinFileVersion::open(const QString& path)
{
    if (record_ && !record_->block.isEmpty())
        return true;
    if (!record_)
        record_ = std::make_unique<Record>();
    // Held locally until the translations are read, so a failed open leaves the record empty and a
    // later call can try again.
    QByteArray block;
    if (path.isEmpty() || !versionblock::extractFromFile(path, &block))
        return false;
    QVector<versionblock::Translation> translations;
    if (!versionblock::queryTranslations(block, &translations))
        return false;
    record_->language = translations.first().language;
    record_->codePage = translations.first().codePage;
    record_->block = block;
    return true;
}

QString WinFileVersion::queryValue(const char* key) const
{
    if (!record_ || record_->block.isEmpty())
        return QString();
    const std::uint16_t userLang = platform::userDefaultLangId();
    // Tried in order: the file's own pair first, then the user's language, then both languages
    // with code page 1252.
    const std::uint16_t pairs[4][2] = {
        {record_->language, record_->codePage},
        {userLang, record_->codePage},
        {record_->language, 1252},
        {userLang, 1252},
    };
    for (const auto& p : pairs) {
        // Language and code page become four hex digits each: 0x0409 with 1252 gives
        // "\StringFileInfo\040904e4\" followed by the key.
        const QString path = QStringLiteral("\\StringFileInfo\\%1%2\\%3")
                                 .arg(p[0], 4, 16, QLatin1Char('0'))
                                 .arg(p[1], 4, 16, QLatin1Char('0'))
                                 .arg(QLatin1String(key));
        QString value;
        if (versionblock::queryString(record_->block, path, &value))
            return value;
    }
    return QString();
}

QString WinFileVersion::companyName() const { return queryValue("CompanyName"); }
QString WinFileVersion::productName() const { return queryValue("ProductName"); }
QString WinFileVersion::internalName() const { return queryValue("InternalName"); }
QString WinFileVersion::productVersion() const { return queryValue("ProductVersion"); }
QString WinFileVersion::originalFileName() const { return queryValue("OriginalFileName"); }
QString WinFileVersion::fileDescription() const { return queryValue("FileDescription"); }
QString WinFileVersion::fileVersion() const { return queryValue("FileVersion"); }
QString WinFileVersion::legalCopyright() const { return queryValue("LegalCopyright"); }
QString WinFileVersion::lastChange() const { return queryValue("LastChange"); }

FileVersion* createFileVersion(int kind)
{
    if (kind != 1)
        return nullptr;
    const QFileInfo file(QCoreApplication::applicationFilePath());
    if (!file.isFile())
        return nullptr;
    auto* reader = new WinFileVersion;
    // A reader without a loaded block is deleted here, so the caller receives either a usable one
    // or null.
    if (!reader->open(file.absoluteFilePath())) {
        delete reader;
        return nullptr;
    }
    return reader;
}
