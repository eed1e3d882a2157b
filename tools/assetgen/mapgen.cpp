/*
 * Makes PNG pictures from SVG drawings, and XML templates that list the marker circles of those
 * same drawings. Fonts and captions have to be registered before picture() runs, because it swaps
 * the captions in and renders right away. It then remembers size, language and source under the
 * output name, and modelTemplate() depends on that entry, so a picture must come before its
 * templates. Failures return false with a message in the error argument.
 */
#include "tools/assetgen/mapgen.h"

#include <QBuffer>
#include <QDomDocument>
#include <QDomElement>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QSvgRenderer>

#include <functional>

namespace assetgen {
namespace mapgen_impl {

const char* const kTemplatePrefix = "://resource/modeltemplate/";
// Indexed by level, 0 to 3; a marker can replace only the level 0 colour.
const char* const kDefaultColors[4] = {"70 77 85", "255 0 0", "230 230 0", "0 255 0"};

bool readSvg(const QString& path, QDomDocument* doc, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = "cannot read " + path;
        return false;
    }
    QString msg;
    int line = 0;
    if (!doc->setContent(file.readAll(), &msg, &line)) {
        *error = QString("%1:%2: %3").arg(path).arg(line).arg(msg);
        return false;
    }
    return true;
}

// Every element below `root`, in document order.
void walk(const QDomElement& root, const std::function<void(QDomElement)>& fn)
{
    // The next sibling is looked up after fn has run, so fn must not remove the element it is
    // given: a detached element has no sibling and the walk would end early.
    for (QDomElement e = root.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        fn(e);
        walk(e, fn);
    }
}

// With a repeated id the first element in document order wins. The root element itself is not
// examined, and a null element means nothing matched.
QDomElement byId(const QDomDocument& doc, const QString& id)
{
    QDomElement found;
    walk(doc.documentElement(), [&](QDomElement e) {
        if (found.isNull() && e.attribute("id") == id)
            found = e;
    });
    return found;
}

// Splitting the class list lets "markers small" match, while a class such as "markers2" doesn't.
bool isMarkerGroup(const QDomElement& e)
{
    return e.tagName() == "g" && e.attribute("class").split(' ', Qt::SkipEmptyParts).contains("markers");
}

// Ties one SVG unit to one pixel, so modelTemplate() can use the circles' coordinates unscaled.
// For 400 x 300, both "0 0 400 300" and "0,0,400,300" pass; "0 0 800 600" fails although its
// proportions are right.
bool checkViewBox(const QDomDocument& doc, const QString& svg, int w, int h, QString* error)
{
    const QStringList parts =
        doc.documentElement().attribute("viewBox").split(QRegularExpression("[\\s,]+"), Qt::SkipEmptyParts);
    bool ok = parts.size() == 4;
    const double want[4] = {0, 0, double(w), double(h)};
    for (int i = 0; ok && i < 4; ++i) {
        bool good = false;
        // Text that isn't a number converts to 0 and would match the two leading zeros, so the
        // conversion flag counts too.
        ok = parts[i].toDouble(&good) == want[i] && good;
    }
    if (!ok)
        *error = QString("%1: the viewBox must be \"0 0 %2 %3\"").arg(svg).arg(w).arg(h);
    return ok;
}

QByteArray encodePng(const QImage& img)
{
    QByteArray data;
    QBuffer buf(&data);
    buf.open(QIODevice::WriteOnly);
    QImageWriter writer(&buf, "png");
    writer.write(img);
    return data;
}

bool writeFile(const QString& path, const QByteArray& data, QString* error)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile f(path);
    // The target is replaced only by the commit, so a short write leaves an earlier file as it
    // was.
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size() || !f.commit()) {
        *error = "cannot write " + path;
        return false;
    }
    return true;
}

// Accepts exactly three numbers from 0 to 255 with single blanks between them; a double blank
// makes a fourth, empty part and is refused. Numbers are written anew, so "070 7 0" becomes "70 7
// 0". On failure the output is untouched.
bool parseColor(const QString& value, QString* normal)
{
    const QStringList parts = value.split(' ');
    if (parts.size() != 3)
        return false;
    QStringList out;
    for (const QString& p : parts) {
        bool ok = false;
        const int v = p.toInt(&ok);
        if (!ok || v < 0 || v > 255)
            return false;
        out << QString::number(v);
    }
    *normal = out.join(' ');
    return true;
}

}  // namespace mapgen_impl

using namespace mapgen_impl;

bool MapGen::loadFont(const QString& path, QString* error)
{
    // Registers the font for the whole process; a drawing uses it by naming its family.
    if (QFontDatabase::addApplicationFont(path) < 0) {
        *error = "cannot load the font " + path;
        return false;
    }
    return true;
}

void MapGen::addCaption(const QString& language, const QString& id, const QString& text)
{
    // A later caption with the same language and id replaces the earlier one.
    captions_[language][id] = text;
}

// Works on a parsed copy of the SVG: drops markers and hidden elements, swaps in captions, then
// renders. The entry for modelTemplate() is made last, so a failed picture leaves none behind.
bool MapGen::picture(const QStringList& f, const QDir& src, const QDir& out, QString* error)
{
    if (f.size() < 6 || f.size() > 7) {
        *error = "bad picture line: " + f.join(' ');
        return false;
    }
    Picture pic;
    pic.svg = f[2];
    bool okW = false, okH = false;
    pic.width = f[3].toInt(&okW);
    pic.height = f[4].toInt(&okH);
    pic.language = f[5];
    if (!okW || !okH || pic.width <= 0 || pic.height <= 0) {
        *error = "bad size in: " + f.join(' ');
        return false;
    }
    QStringList hide;
    if (f.size() == 7) {
        if (!f[6].startsWith("hide=")) {
            *error = "bad picture line: " + f.join(' ');
            return false;
        }
        hide = f[6].mid(5).split(',', Qt::SkipEmptyParts);
    }
    const QString path = src.filePath(pic.svg);
    QDomDocument doc;
    if (!readSvg(path, &doc, error) || !checkViewBox(doc, pic.svg, pic.width, pic.height, error))
        return false;

    // The markers belong to the templates, never to the picture.
    QList<QDomElement> drop;
    // Elements are only collected here and removed after the walk and the id lookups, so a hide id
    // inside a marker group is still found.
    walk(doc.documentElement(), [&](QDomElement e) {
        if (isMarkerGroup(e))
            drop << e;
    });
    for (const QString& id : hide) {
        const QDomElement e = byId(doc, id);
        if (e.isNull()) {
            *error = QString("%1: no element \"%2\" to hide").arg(pic.svg, id);
            return false;
        }
        drop << e;
    }
    // An element named twice has no parent the second time, and removing from a null node does
    // nothing.
    for (QDomElement& e : drop)
        e.parentNode().removeChild(e);

    // A language without captions yields an empty map, and the drawing keeps its own texts.
    const auto captions = captions_.value(pic.language);
    for (auto it = captions.begin(); it != captions.end(); ++it) {
        QDomElement e = byId(doc, it.key());
        if (e.isNull())
            continue;  // a caption of another picture
        // Clears nested elements as well as text, so a caption takes over the whole element and
        // any inner positioning is lost.
        while (!e.firstChild().isNull())
            e.removeChild(e.firstChild());
        e.appendChild(doc.createTextNode(it.value()));
    }

    // The renderer reads bytes, not the document tree. Indent -1 adds no whitespace, which could
    // otherwise show up as blanks inside text elements.
    QSvgRenderer renderer(doc.toByteArray(-1));
    if (!renderer.isValid()) {
        *error = "cannot render " + pic.svg;
        return false;
    }
    QImage img(pic.width, pic.height, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels until it is filled.
    img.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image is converted and encoded.
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        renderer.render(&p, QRectF(0, 0, pic.width, pic.height));
    }
    if (!writeFile(out.filePath(f[1]), encodePng(img.convertToFormat(QImage::Format_ARGB32)), error))
        return false;
    pictures_.insert(f[1], pic);
    return true;
}

// Collects the XML in memory and writes it only after every marker has passed, so a bad marker
// leaves no partial file.
bool MapGen::modelTemplate(const QStringList& f, const QDir& src, const QDir& out, QString* error)
{
    if (f.size() != 5) {
        *error = "bad template line: " + f.join(' ');
        return false;
    }
    const QString xmlName = f[1];
    const QString png = f[2];
    if (!pictures_.contains(png)) {
        *error = QString("%1: the picture %2 is not made before it").arg(xmlName, png);
        return false;
    }
    const Picture pic = pictures_.value(png);
    if (pic.language != f[4]) {
        *error = QString("%1: language %2 differs from that of %3 (%4)").arg(xmlName, f[4], png, pic.language);
        return false;
    }
    QDomDocument doc;
    // Read afresh from the source, because picture() removed the marker groups from its own copy.
    if (!readSvg(src.filePath(pic.svg), &doc, error))
        return false;

    QByteArray xml;
    xml += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    xml += "<model version=\"1.0\">\n";
    xml += " <background>" + QByteArray(kTemplatePrefix) + png.toLatin1() + "</background>\n";
    xml += " <nodes>\n";
    // Shared by all groups of the template, so an id used in two of them is also a duplicate.
    QSet<int> ids;
    for (const QString& group : f[3].split(',', Qt::SkipEmptyParts)) {
        const QDomElement g = byId(doc, group);
        if (g.isNull() || !isMarkerGroup(g)) {
            *error = QString("%1: no marker group \"%2\"").arg(pic.svg, group);
            return false;
        }
        // walk() can't be stopped, so the first failure is kept here and turns the remaining calls
        // into no-ops. It is reported after the walk, as the lambda can't return from
        // modelTemplate().
        QString failure;
        walk(g, [&](QDomElement c) {
            if (!failure.isEmpty())
                return;
            const QString where = QString("%1:%2 (group %3)").arg(pic.svg).arg(c.lineNumber()).arg(group);
            // The walk also visits nested elements, so an inner group, or a title inside a circle,
            // is refused too.
            if (c.tagName() != "circle") {
                failure = where + ": only plain circles may stand in a marker group, found <" + c.tagName() + ">";
                return;
            }
            // Climbs from the circle to the root element. A transform anywhere on that path would
            // move the drawn marker while cx and cy stayed the same, and the template would point
            // to the wrong place.
            for (QDomNode n = c; !n.isNull() && n.isElement(); n = n.parentNode()) {
                if (n.toElement().hasAttribute("transform")) {
                    failure = where + ": a marker must have no transform on it or on its groups";
                    return;
                }
            }
            bool ok = false;
            // A missing attribute reads as empty text and fails the conversion, so it can't pass
            // as id 0.
            const int id = c.attribute("data-bone").toInt(&ok);
            if (!ok) {
                failure = where + ": marker without a bone id (data-bone)";
                return;
            }
            if (ids.contains(id)) {
                failure = where + QString(": duplicate marker id %1").arg(id);
                return;
            }
            ids.insert(id);
            const QString cls = c.attribute("data-class");
            if (cls != "BoneNode" && cls != "SingleLegacyBoneNode") {
                failure = where + QString(": marker %1 has no class BoneNode or SingleLegacyBoneNode").arg(id);
                return;
            }
            bool okX = false, okY = false, okR = false;
            const double cx = c.attribute("cx").toDouble(&okX);
            const double cy = c.attribute("cy").toDouble(&okY);
            const double r = c.attribute("r").toDouble(&okR);
            if (!okX || !okY || !okR || r <= 0) {
                failure = where + QString(": marker %1 needs numbers cx, cy and r > 0").arg(id);
                return;
            }
            // Turns the circle into its bounding square: cx 50, cy 40 and r 8 give x 42, y 32 and
            // size 16. Touching the picture's edge is allowed, crossing it is not.
            const double x = cx - r, y = cy - r, size = 2 * r;
            if (x < 0 || y < 0 || x + size > pic.width || y + size > pic.height) {
                failure = where + QString(": marker %1 lies outside the picture (%2 x %3)").arg(id).arg(pic.width).arg(pic.height);
                return;
            }
            QString colors[4];
            for (int i = 0; i < 4; ++i)
                colors[i] = kDefaultColors[i];
            if (c.hasAttribute("data-level0") && !parseColor(c.attribute("data-level0"), &colors[0])) {
                failure = where + QString(": marker %1 has a bad level-0 colour").arg(id);
                return;
            }
            // The size fills both width and height through the repeated %4. Numbers keep six
            // significant digits, so 1234.567 is written as 1234.57.
            xml += QString("  <node classname=\"%1\" x=\"%2\" y=\"%3\" width=\"%4\" height=\"%4\">\n")
                       .arg(cls, QString::number(x), QString::number(y), QString::number(size))
                       .toLatin1();
            xml += QString("   <id>%1</id>\n").arg(id).toLatin1();
            for (int i = 0; i < 4; ++i)
                xml += QString("   <level%1Color>%2</level%1Color>\n").arg(i).arg(colors[i]).toLatin1();
            xml += "  </node>\n";
        });
        if (!failure.isEmpty()) {
            *error = failure;
            return false;
        }
    }
    xml += " </nodes>\n";
    xml += "</model>\n";
    return writeFile(out.filePath(xmlName), xml, error);
}

}  // namespace assetgen
