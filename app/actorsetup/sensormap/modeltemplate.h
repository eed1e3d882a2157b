#pragma once

#include <QPair>
#include <QRectF>
#include <QString>
#include <QVector>

// One "node" element of a model template: class, rectangle in picture pixels and the
// property elements in document order.
struct ModelTemplateNode
{
    QString className;
    QRectF rect;
    QVector<QPair<QString, QString>> properties;  // (tag name, text)
};

// A model template as read from its XML document.
struct ModelTemplate
{
    bool readable = false;  // false: the file could not be opened or parsed
    QString picturePath;    // text of the background element, as written
    QVector<ModelTemplateNode> nodes;
};

// Reads the template at `path`. An unreadable or malformed document gives an empty
// template (one debug line); elements that are no "node" elements are left out.
ModelTemplate readModelTemplate(const QString& path);
// The same from the document's bytes.
ModelTemplate parseModelTemplate(const QByteArray& xml);

// Resource path of a built-in template: "://resource/modeltemplate/<name>.xml", or its
// "_zh_cn" variant when `languageCode` is "zh_cn" and that variant exists.
QString modelTemplatePath(const QString& name, const QString& languageCode);

// Registers the built-in templates and pictures. Safe to call any number of times.
void initModelTemplates();
