#include "common/xmlguard/xmlguard.h"

#include <QCoreApplication>
#include <QDomDocument>
#include <QFile>
#include <QXmlStreamReader>

#include <cstring>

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
// outside quoted values) before either of them sees the document.
bool attributesWithinLimit(const QByteArray& xml)
{
    const char* p = xml.constData();
    const char* const end = p + xml.size();
    while (p < end) {
        p = static_cast<const char*>(std::memchr(p, '<', size_t(end - p)));
        if (!p)
            return true;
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
                const char c = *p;
                if (quote) {
                    if (c == quote)
                        quote = 0;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '=') {
                    if (++attributes > kMaxAttributes)
                        return false;
                } else if (c == '>') {
                    ++p;
                    break;
                }
            }
        }
    }
    return true;
}

// Walks the whole document. A fault ends the walk: strict, it refuses the document (a
// document builder with another parser must not go on past it); else the document passes.
bool scan(const QByteArray& xml, QString* why, bool strict)
{
    if (xml.size() > kMaxBytes)
        return refuse(why, tooLarge());
    if (!attributesWithinLimit(xml))
        return refuse(why,
            QCoreApplication::translate("xmlguard", "an element holds more than %1 attributes").arg(kMaxAttributes));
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
