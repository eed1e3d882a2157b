// Build-time asset tool: renders SVG sources to PNG, rotating SVG sources to
// looping GIF animations, draws the sensor clips and synthesises WAV tones, as listed in a
// manifest.
//
//   assetgen build <manifest> <source dir> <output dir>
//   assetgen review <review list> <output png> <dir>...
//       a review sheet of the listed pictures and clips' first frames (see reviewsheet.h),
//       each file looked up in the dirs in turn
//
// Manifest lines (blank lines and lines starting with '#' are skipped):
//   png <output> <source.svg> <width> <height>
//   ico <output> <source.svg> <width> <height>                    at most 256 x 256
//   gif <output> <source.svg> <width> <height> <frames> <delay in 1/100 s> [<levels>]
//       without levels the source turns once round over the frames; with a comma list of
//       levels (0 to 1) frame i writes the i-th level (cycling) for "@LEVEL@" in the source
//   wav <output> <frequency Hz> <milliseconds> [<sample rate Hz>]
//   pose <output> <T|A|S|steady|hand> <full|upbody|singlearm> <width> <height>
//   joint <output> <bone number> <font family> <width> <height>   the bone marked and named
//   chime <output> <first Hz> <second Hz> <milliseconds each> [<sample rate Hz>]
//   mov <output> <eight|axes> <width> <height> <frames> <frames per second>
//       a Motion-JPEG QuickTime clip of the sensor module turning (see movwriter.h)
// A field holding blanks is written between double quotes.
// and for the sensor-map drawings (see mapgen.h):
//   font <font file>                     font the captions are drawn with
//   caption <language> <text id> <text>  caption swapped into pictures of that language
//   picture <png> <svg> <width> <height> <language> [hide=<id>,...]
//   template <xml> <png> <marker group>[,<marker group>...] <language>
// Outputs are relative to the output dir. Two runs give byte-identical files.

#include <cstring>
#include "common/bonenames/bonenames.h"
#include "common/usage/usage.h"
#include "platform/process/filesizelimit.h"
#include "tools/assetgen/gifwriter.h"
#include "tools/assetgen/mapgen.h"
#include "tools/assetgen/movwriter.h"
#include "tools/assetgen/posegen.h"
#include "tools/assetgen/reviewsheet.h"
#include "tools/assetgen/wavwriter.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QList>
#include <QPainter>
#include <QSaveFile>
#include <QString>
#include <QStringList>
#include <QSvgRenderer>
#include <QTextStream>

#include <cstdio>

namespace {

bool writeFile(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(data);
    return f.commit();
}

QImage renderSvg(const QString& svg, int w, int h, double angle)
{
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QSvgRenderer renderer(svg);
    if (!renderer.isValid())
        return QImage();
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (angle != 0.0) {
        p.translate(w / 2.0, h / 2.0);
        p.rotate(angle);
        p.translate(-w / 2.0, -h / 2.0);
    }
    renderer.render(&p, QRectF(0, 0, w, h));
    p.end();
    return img.convertToFormat(QImage::Format_ARGB32);
}

// Renders the source with every "@LEVEL@" replaced by `level`.
QImage renderSvgLevel(const QString& svg, int w, int h, const QByteArray& level)
{
    QFile f(svg);
    if (!f.open(QIODevice::ReadOnly))
        return QImage();
    QByteArray text = f.readAll();
    text.replace("@LEVEL@", level);
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QSvgRenderer renderer(text);
    if (!renderer.isValid())
        return QImage();
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    renderer.render(&p, QRectF(0, 0, w, h));
    p.end();
    return img.convertToFormat(QImage::Format_ARGB32);
}

QByteArray encodeImage(const QImage& img, const char* format)
{
    QByteArray data;
    QBuffer buf(&data);
    buf.open(QIODevice::WriteOnly);
    QImageWriter writer(&buf, format);
    if (qstrcmp(format, "jpg") == 0)
        writer.setQuality(90);
    writer.write(img);
    return data;
}

QByteArray encodePng(const QImage& img)
{
    return encodeImage(img, "png");
}

// Splits a manifest line at blanks; a field between double quotes may hold blanks.
QStringList splitFields(const QString& line)
{
    QStringList out;
    QString field;
    bool quoted = false, any = false;
    for (const QChar c : line) {
        if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if (c.isSpace() && !quoted) {
            if (any || !field.isEmpty())
                out << field;
            field.clear();
            any = false;
        } else {
            field += c;
        }
    }
    if (any || !field.isEmpty())
        out << field;
    return out;
}

int fail(const QString& what)
{
    std::fprintf(stderr, "assetgen: %s\n", qPrintable(what));
    return 1;
}

int runLine(const QStringList& f, const QDir& src, const QDir& out, assetgen::MapGen& maps)
{
    const QString kind = f.value(0);
    const QString target = out.filePath(f.value(1));
    bool ok = true;
    auto num = [&](int i) {
        bool good = false;
        const int v = f.value(i).toInt(&good);
        ok = ok && good && v > 0;
        return v;
    };
    if (kind == "png" && f.size() == 5) {
        const int w = num(3), h = num(4);
        if (!ok)
            return fail("bad size in: " + f.join(' '));
        const QImage img = renderSvg(src.filePath(f[2]), w, h, 0.0);
        if (img.isNull())
            return fail("cannot render " + f[2]);
        return writeFile(target, encodePng(img)) ? 0 : fail("cannot write " + target);
    }
    if (kind == "jpg" && f.size() == 5) {
        const int w = num(3), h = num(4);
        if (!ok)
            return fail("bad size in: " + f.join(' '));
        const QImage img = renderSvg(src.filePath(f[2]), w, h, 0.0);
        if (img.isNull())
            return fail("cannot render " + f[2]);
        const QByteArray data = encodeImage(img.convertToFormat(QImage::Format_RGB32), "jpg");
        if (data.isEmpty())
            return fail("no JPEG writer for " + target);
        return writeFile(target, data) ? 0 : fail("cannot write " + target);
    }
    if (kind == "ico" && f.size() == 5) {
        const int w = num(3), h = num(4);
        if (!ok || w > 256 || h > 256)
            return fail("bad size in: " + f.join(' '));
        const QImage img = renderSvg(src.filePath(f[2]), w, h, 0.0);
        if (img.isNull())
            return fail("cannot render " + f[2]);
        const QByteArray data = encodeImage(img.convertToFormat(QImage::Format_ARGB32), "ico");
        if (data.isEmpty())
            return fail("no ICO writer for " + target);
        return writeFile(target, data) ? 0 : fail("cannot write " + target);
    }
    if (kind == "gif" && (f.size() == 7 || f.size() == 8)) {
        const int w = num(3), h = num(4), frames = num(5), delay = num(6);
        const QStringList levels = f.size() == 8 ? f[7].split(',') : QStringList();
        if (!ok || (f.size() == 8 && levels.isEmpty()))
            return fail("bad numbers in: " + f.join(' '));
        assetgen::GifWriter gif(w, h, delay);
        for (int i = 0; i < frames; ++i) {
            const QImage img = levels.isEmpty()
                ? renderSvg(src.filePath(f[2]), w, h, 360.0 * i / frames)
                : renderSvgLevel(src.filePath(f[2]), w, h, levels[i % levels.size()].toLatin1());
            if (img.isNull())
                return fail("cannot render " + f[2]);
            gif.addFrame(img);
        }
        return writeFile(target, gif.finish()) ? 0 : fail("cannot write " + target);
    }
    if (kind == "mov" && f.size() == 7) {
        const int w = num(3), h = num(4), frames = num(5), fps = num(6);
        if (!ok)
            return fail("bad numbers in: " + f.join(' '));
        assetgen::MovWriter mov(w, h, fps);
        const double duration = double(frames) / fps;
        for (int i = 0; i < frames; ++i) {
            const QImage img = assetgen::renderSensorFrame(f[2], double(i) / fps, duration, w, h);
            if (img.isNull())
                return fail("unknown motion in: " + f.join(' '));
            if (!mov.addFrame(img))
                return fail("no JPEG writer for " + target);
        }
        return writeFile(target, mov.finish()) ? 0 : fail("cannot write " + target);
    }
    if (kind == "wav" && (f.size() == 4 || f.size() == 5)) {
        const int freq = num(2), ms = num(3);
        const int rate = f.size() == 5 ? num(4) : 44100;
        if (!ok)
            return fail("bad numbers in: " + f.join(' '));
        return writeFile(target, assetgen::synthTone(freq, ms, 0.5, rate)) ? 0 : fail("cannot write " + target);
    }
    if (kind == "chime" && (f.size() == 5 || f.size() == 6)) {
        const int first = num(2), second = num(3), ms = num(4);
        const int rate = f.size() == 6 ? num(5) : 44100;
        if (!ok)
            return fail("bad numbers in: " + f.join(' '));
        return writeFile(target, assetgen::synthChime(first, second, ms, rate)) ? 0 : fail("cannot write " + target);
    }
    if (kind == "joint" && f.size() == 6) {
        bool good = false;
        const int joint = f[2].toInt(&good);
        const int w = num(4), h = num(5);
        const char* name = bonenames::boneName(joint);
        if (!ok || !good || !name)
            return fail("bad joint line: " + f.join(' '));
        const QImage img = assetgen::renderJoint(joint, QString::fromLatin1(name), f[3], w, h);
        if (img.isNull())
            return fail("the figure draws no joint " + f[2]);
        return writeFile(target, encodePng(img)) ? 0 : fail("cannot write " + target);
    }
    if (kind == "pose" && f.size() == 6) {
        const int w = num(4), h = num(5);
        if (!ok)
            return fail("bad size in: " + f.join(' '));
        const QImage img = assetgen::renderPose(f[2], f[3], w, h);
        if (img.isNull())
            return fail("unknown pose or coverage in: " + f.join(' '));
        return writeFile(target, encodePng(img)) ? 0 : fail("cannot write " + target);
    }
    if (kind == "picture" || kind == "template" || kind == "font") {
        QString error;
        bool done = false;
        if (kind == "font")
            done = f.size() == 2 ? maps.loadFont(f[1], &error) : (error = "bad font line", false);
        else if (kind == "picture")
            done = maps.picture(f, src, out, &error);
        else
            done = maps.modelTemplate(f, src, out, &error);
        return done ? 0 : fail(error);
    }
    return fail("bad manifest line: " + f.join(' '));
}

int review(const QString& listPath, const QString& target, const QStringList& dirs)
{
    QFile list(listPath);
    if (!list.open(QIODevice::ReadOnly | QIODevice::Text))
        return fail("cannot read " + listPath);
    QString title, error;
    QList<assetgen::ReviewItem> items;
    if (!assetgen::parseReviewList(QString::fromUtf8(list.readAll()), &title, &items, &error))
        return fail(error);
    QImage sheet;
    if (!assetgen::renderReviewSheet(title, items, dirs, &sheet, &error))
        return fail(error);
    QDir().mkpath(QFileInfo(target).absolutePath());
    return writeFile(target, encodePng(sheet)) ? 0 : fail("cannot write " + target);
}

} // namespace

namespace {

const char* const kUsage =
    "usage: assetgen build <manifest> <source dir> <output dir>\n"
    "       assetgen review <review list> <output png> <dir>...\n"
    "build makes the pictures, sounds and clips a manifest lists from the sources in <source dir>\n"
    "into <output dir> (run by the build); review puts the named pictures and the clips' first\n"
    "frames of the folders on one sheet.\n";

}  // namespace

int main(int argc, char** argv)
{
    platform::ignoreFileSizeSignal();
    if (usage::printedOnRequest(argc, argv, kUsage))
        return 0;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 5 && args[1] == "review")
        return review(args[2], args[3], args.mid(4));
    if (args.size() != 5 || args[1] != "build") {
        std::fprintf(stderr,
            "usage: assetgen build <manifest> <source dir> <output dir>\n"
            "       assetgen review <review list> <output png> <dir>...\n");
        return 2;
    }
    QFile manifest(args[2]);
    if (!manifest.open(QIODevice::ReadOnly | QIODevice::Text))
        return fail("cannot read " + args[2]);
    const QDir src(args[3]);
    const QDir out(args[4]);
    QTextStream in(&manifest);
    in.setCodec("UTF-8");
    QStringList lines;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (!line.isEmpty() && !line.startsWith('#'))
            lines << line;
    }
    // Captions first: any picture line may need them.
    assetgen::MapGen maps;
    for (const QString& line : lines) {
        const QStringList fields = line.split(' ', Qt::SkipEmptyParts);
        if (fields.value(0) != "caption")
            continue;
        if (fields.size() < 4)
            return fail("bad caption line: " + line);
        const QString text = line.section(' ', 3, -1, QString::SectionSkipEmpty);
        maps.addCaption(fields[1], fields[2], text);
    }
    for (const QString& line : lines) {
        const QStringList fields = splitFields(line);
        if (fields.value(0) == "caption")
            continue;
        if (const int rc = runLine(fields, src, out, maps))
            return rc;
    }
    return 0;
}
