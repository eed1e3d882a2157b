#include "common/xmlguard/xmlguard.h"

#include <QCoreApplication>
#include <QDomDocument>
#include <QFile>
#include <QXmlStreamReader>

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

// Walks the whole document. A fault ends the walk: strict, it refuses the document (a
// document builder with another parser must not go on past it); else the document passes.
bool scan(const QByteArray& xml, QString* why, bool strict)
{
    if (xml.size() > kMaxBytes)
        return refuse(why, tooLarge());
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
