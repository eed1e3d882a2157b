#include "common/xmlguard/xmlguard.h"

#include <QCoreApplication>
#include <QDomDocument>
#include <QFile>
#include <QXmlStreamReader>

#include <cstring>
#include <vector>

namespace xmlguard {

namespace {

bool refuse(QString* why, const QString& text)
{
    if (why)
        *why = text;
    return false;
}

QString tooLarge()
{
    return QCoreApplication::translate("xmlguard", "larger than %1 bytes").arg(kMaxBytes);
}

}  // namespace

bool readFile(const QString& path, QByteArray* out, QString* why)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return refuse(why, f.errorString());
    // The size a file claims is not trusted (a device or a pipe claims none): one byte
    // past the limit is read at most.
    if (f.size() > kMaxBytes)
        return refuse(why, tooLarge());
    QByteArray bytes = f.read(kMaxBytes + 1);
    if (bytes.size() > kMaxBytes)
        return refuse(why, tooLarge());
    *out = std::move(bytes);
    return true;
}

namespace {

// The position just past the first `marker` at or after p; end when there is none.
const char* past(const char* p, const char* end, const char* marker)
{
    const size_t n = std::strlen(marker);
    while (end - p >= qint64(n)) {
        const char* at = static_cast<const char*>(std::memchr(p, marker[0], size_t(end - p)));
        if (!at || end - at < qint64(n))
            return end;
        if (std::memcmp(at, marker, n) == 0)
            return at + n;
        p = at + 1;
    }
    return end;
}

bool startsWith(const char* p, const char* end, const char* text)
{
    const size_t n = std::strlen(text);
    return end - p >= qint64(n) && std::memcmp(p, text, n) == 0;
}

// The stream reader and the document builder compare each attribute's name with every
// earlier one of its element: an element with a hundred thousand attributes takes them
// minutes. One pass over the bytes counts the attributes of each start tag (its '=' signs
// outside quoted values) and measures its length before either of them sees the document.
// The bytes must be the document's text in UTF-8 (see utf8Text).
enum class Tags { Fit, TooManyAttributes, TooLong };

Tags startTagsWithinLimits(const QByteArray& xml)
{
    const char* p = xml.constData();
    const char* const end = p + xml.size();
    while (p < end) {
        p = static_cast<const char*>(std::memchr(p, '<', size_t(end - p)));
        if (!p)
            return Tags::Fit;
        const char* const open = p;
        ++p;
        if (startsWith(p, end, "!--")) {
            p = past(p + 3, end, "-->");
        } else if (startsWith(p, end, "![CDATA[")) {
            p = past(p + 8, end, "]]>");
        } else if (startsWith(p, end, "?")) {
            p = past(p + 1, end, "?>");
        } else if (startsWith(p, end, "!") || startsWith(p, end, "/")) {
            p = past(p, end, ">");
        } else {
            int attributes = 0;
            char quote = 0;
            for (; p < end; ++p) {
                if (p - open >= kMaxTagBytes)
                    return Tags::TooLong;
                const char c = *p;
                if (quote) {
                    if (c == quote)
                        quote = 0;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '=') {
                    if (++attributes > kMaxAttributes)
                        return Tags::TooManyAttributes;
                } else if (c == '>') {
                    ++p;
                    break;
                }
            }
        }
    }
    return Tags::Fit;
}

enum class Family { Utf8, Utf16LE, Utf16BE, Utf32 };

// The encoding both readers start from, as they tell it from the first bytes: a byte order
// mark, or the zero bytes beside the first '<'; UTF-8 otherwise.
Family familyOf(const QByteArray& xml)
{
    const auto b = [&xml](int i) { return i < xml.size() ? uchar(xml.at(i)) : 0x100u; };
    if ((b(0) == 0 && b(1) == 0 && b(2) == 0xFE && b(3) == 0xFF) ||
        (b(0) == 0xFF && b(1) == 0xFE && b(2) == 0 && b(3) == 0) ||
        (b(0) == 0x3C && b(1) == 0 && b(2) == 0 && b(3) == 0) || (b(0) == 0 && b(1) == 0 && b(2) == 0 && b(3) == 0x3C))
        return Family::Utf32;
    if ((b(0) == 0xFF && b(1) == 0xFE) || (b(0) == 0x3C && b(1) == 0))
        return Family::Utf16LE;
    if ((b(0) == 0xFE && b(1) == 0xFF) || (b(0) == 0 && b(1) == 0x3C))
        return Family::Utf16BE;
    return Family::Utf8;
}

// The encoding the XML declaration names, as written; empty when there is none.
QByteArray declaredEncoding(const QByteArray& utf8)
{
    int at = utf8.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    if (utf8.mid(at, 5) != "<?xml")
        return QByteArray();
    const int close = utf8.indexOf("?>", at);
    const QByteArray declaration = utf8.mid(at, close < 0 ? -1 : close - at);
    const int name = declaration.indexOf("encoding");
    if (name < 0)
        return QByteArray();
    at = name + 8;
    while (at < declaration.size() &&
        (declaration.at(at) == ' ' || declaration.at(at) == '\t' || declaration.at(at) == '\r' ||
            declaration.at(at) == '\n' || declaration.at(at) == '='))
        ++at;
    if (at >= declaration.size() || (declaration.at(at) != '"' && declaration.at(at) != '\''))
        return QByteArray("?");
    const int end = declaration.indexOf(declaration.at(at), at + 1);
    return end < 0 ? declaration.mid(at + 1) : declaration.mid(at + 1, end - at - 1);
}

// The document's text in UTF-8, for the count of its start tags: the bytes themselves for
// UTF-8, decoded from UTF-16. Every file the program writes is UTF-8; a document in any
// other encoding, or declaring one its bytes do not have, is refused: the readers decode
// what a declaration names, and a count over bytes in another encoding (UTF-7, EBCDIC)
// would see none of its attributes.
bool utf8Text(const QByteArray& xml, QByteArray* text, QString* why)
{
    const Family family = familyOf(xml);
    if (family == Family::Utf32)
        return refuse(why, QCoreApplication::translate("xmlguard", "not in UTF-8 or UTF-16"));
    if (family == Family::Utf8) {
        *text = xml;
    } else {
        const int units = xml.size() / 2;
        std::vector<ushort> utf16(size_t(units) + 1, 0);
        const auto* b = reinterpret_cast<const uchar*>(xml.constData());
        for (int i = 0; i < units; ++i)
            utf16[size_t(i)] =
                family == Family::Utf16LE ? ushort(b[2 * i] | b[2 * i + 1] << 8) : ushort(b[2 * i] << 8 | b[2 * i + 1]);
        const int from = units > 0 && utf16[0] == 0xFEFF ? 1 : 0;
        *text = QString::fromUtf16(utf16.data() + from, units - from).toUtf8();
    }
    const QByteArray written = declaredEncoding(*text);
    const QByteArray declared = written.toLower();
    const bool fits = declared.isEmpty() ||
        (family == Family::Utf8 ? declared == "utf-8"
                                : declared == "utf-16" || declared == "utf-16le" || declared == "utf-16be");
    if (!fits)
        return refuse(why,
            QCoreApplication::translate("xmlguard", "declares the encoding %1; only UTF-8 and UTF-16 are read")
                .arg(QString::fromLatin1(written.left(40))));
    return true;
}

// Walks the whole document. A fault ends the walk: strict, it refuses the document (a
// document builder with another parser must not go on past it); else the document passes.
bool scan(const QByteArray& xml, QString* why, bool strict)
{
    if (xml.size() > kMaxBytes)
        return refuse(why, tooLarge());
    QByteArray text;
    if (!utf8Text(xml, &text, why))
        return false;
    switch (startTagsWithinLimits(text)) {
    case Tags::Fit:
        break;
    case Tags::TooManyAttributes:
        return refuse(why,
            QCoreApplication::translate("xmlguard", "an element holds more than %1 attributes").arg(kMaxAttributes));
    case Tags::TooLong:
        return refuse(
            why, QCoreApplication::translate("xmlguard", "a start tag is longer than %1 bytes").arg(kMaxTagBytes));
    }
    QXmlStreamReader r(xml);
    r.setNamespaceProcessing(false);  // prefixes are names here, as for the document builder
    int depth = 0;
    while (!r.atEnd()) {
        switch (r.readNext()) {
        case QXmlStreamReader::StartElement:
            if (++depth > kMaxDepth)
                return refuse(
                    why, QCoreApplication::translate("xmlguard", "nested deeper than %1 levels").arg(kMaxDepth));
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        case QXmlStreamReader::DTD:
            return refuse(why, QCoreApplication::translate("xmlguard", "holds a document type declaration"));
        case QXmlStreamReader::Invalid:
            return strict ? refuse(why, r.errorString()) : true;
        default:
            break;
        }
    }
    return true;
}

}  // namespace

bool withinLimits(const QByteArray& xml, QString* why)
{
    return scan(xml, why, false);
}

bool setContent(QDomDocument& doc, const QByteArray& xml, QString* why, int* line)
{
    if (!scan(xml, why, true))
        return false;
    QString error;
    int at = 0;
    if (!doc.setContent(xml, &error, &at)) {
        if (line)
            *line = at;
        return refuse(why, error);
    }
    return true;
}

}  // namespace xmlguard
