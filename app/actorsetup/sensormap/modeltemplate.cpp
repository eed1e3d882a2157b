/*
 * Turns an XML document into a plain ModelTemplate value: a path is read into bytes, the bytes are
 * parsed into a DOM, and the elements of its list become node records. If reading or parsing
 * fails, a debug line is written and the returned template still has its readable flag false.
 * Built-in paths point into the Qt resource system, so the functions that look up a path first
 * call initModelTemplates.
 */
#include "app/actorsetup/sensormap/modeltemplate.h"

#include "common/xmlguard/xmlguard.h"
#include "resources/modeltemplate/modeltemplate_resources.h"

#include <QDebug>
#include <QDomDocument>
#include <QDomElement>
#include <QFile>

namespace modeltemplate_impl {

float numberOf(const QDomElement& e, const char* name)
{
    return e.attribute(QLatin1String(name)).toFloat();  // not a number: 0
}

}  // namespace modeltemplate_impl

ModelTemplate parseModelTemplate(const QByteArray& xml)
{
    using modeltemplate_impl::numberOf;
    ModelTemplate t;
    QDomDocument doc;
    QString error;
    int line = 0;
    if (!xmlguard::setContent(doc, xml, &error, &line)) {
        qDebug() << "model template: cannot parse, line" << line << ":" << error;
        return t;
    }
    t.readable = true;
    // The layout is found by position, not by tag name: the root's first child is the background
    // and the next sibling element is the list, so nothing may come before the background.
    const QDomNode background = doc.documentElement().firstChild();
    t.picturePath = background.firstChild().nodeValue();
    const QDomElement list = background.nextSiblingElement();
    for (QDomNode n = list.firstChild(); !n.isNull(); n = n.nextSibling()) {
        const QDomElement e = n.toElement();
        // Nodes that are not elements, such as comments, convert to a null element.
        if (e.isNull())
            continue;
        ModelTemplateNode node;
        node.className = e.attribute(QStringLiteral("classname"));
        node.rect = QRectF(numberOf(e, "x"), numberOf(e, "y"), numberOf(e, "width"), numberOf(e, "height"));
        for (QDomElement p = e.firstChildElement(); !p.isNull(); p = p.nextSiblingElement())
            node.properties.append(qMakePair(p.tagName(), p.firstChild().nodeValue()));
        t.nodes.append(node);
    }
    return t;
}

ModelTemplate readModelTemplate(const QString& path)
{
    initModelTemplates();
    QByteArray bytes;
    QString why;
    if (!xmlguard::readFile(path, &bytes, &why)) {
        qDebug() << "model template: cannot open" << path << why;
        return ModelTemplate();
    }
    return parseModelTemplate(bytes);
}

QString modelTemplatePath(const QString& name, const QString& languageCode)
{
    initModelTemplates();
    const QString base = QStringLiteral("://resource/modeltemplate/") + name;
    if (languageCode == QLatin1String("zh_cn")) {
        const QString variant = base + QStringLiteral("_zh_cn.xml");
        if (QFile::exists(variant))
            return variant;
    }
    // This path is returned unchecked, so a wrong name only shows when the template is read.
    return base + QStringLiteral(".xml");
}

void initModelTemplates()
{
    initModelTemplateResources();
}
