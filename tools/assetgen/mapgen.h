#pragma once

#include <QDir>
#include <QMap>
#include <QString>
#include <QStringList>

namespace assetgen {

// Sensor-map drawings: pictures rendered from SVG sources without their marker groups,
// and model templates written from the marker circles.
class MapGen
{
public:
    // Registers the font file every caption is drawn with.
    bool loadFont(const QString& path, QString* error);
    // "caption <language> <text id> <text...>": the text that replaces element <text id>
    // in pictures of that language.
    void addCaption(const QString& language, const QString& id, const QString& text);

    // picture <png> <svg> <width> <height> <language> [hide=<id>,...]
    bool picture(const QStringList& fields, const QDir& src, const QDir& out, QString* error);
    // template <xml> <png> <marker group>[,<marker group>...] <language>
    bool modelTemplate(const QStringList& fields, const QDir& src, const QDir& out, QString* error);

private:
    struct Picture
    {
        QString svg;
        int width = 0;
        int height = 0;
        QString language;
    };
    QMap<QString, Picture> pictures_;                 // png name -> its source
    QMap<QString, QMap<QString, QString>> captions_;  // language -> id -> text
};

}  // namespace assetgen
