/*
 * Builds a QuickTime movie in memory and paints the pictures that can fill it. MovWriter collects
 * frames as JPEG data through addFrame(), and finish() wraps them in nested atoms, assembled from
 * the inside out with put16(), put32() and atom(). The sample tables are filled from the collected
 * frames, so sizes, offsets and count agree with the data as long as the frame order is kept.
 * renderSensorFrame() is independent of the writer: it turns a small box model by angles derived
 * from the time and draws it in perspective.
 */
#include "tools/assetgen/movwriter.h"

#include <QBuffer>
#include <QColor>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QPen>
#include <QPolygonF>
#include <QString>

#include <algorithm>
#include <array>
#include <cmath>

namespace assetgen {

namespace {

// Appends the low 16 bits, high byte first, as QuickTime stores numbers: 0x1234 gives the bytes 12
// 34. Higher bits are dropped.
void put16(QByteArray& b, quint32 v)
{
    b.append(char((v >> 8) & 0xff));
    b.append(char(v & 0xff));
}

void put32(QByteArray& b, quint32 v)
{
    put16(b, v >> 16);
    put16(b, v & 0xffff);
}

// The size field counts its own four bytes and the four of the type, so a 12-byte body gives an
// atom of size 20. `type` must hold at least four characters.
QByteArray atom(const char* type, const QByteArray& body)
{
    QByteArray b;
    put32(b, quint32(body.size() + 8));
    b.append(type, 4);
    b.append(body);
    return b;
}

// The identity transform of movie and track headers (16.16 and 2.30 fixed point).
void putMatrix(QByteArray& b)
{
    for (quint32 v : {0x10000u, 0u, 0u, 0u, 0x10000u, 0u, 0u, 0u, 0x40000000u})
        put32(b, v);
}

// A length byte followed by the text, so the text must stay under 256 bytes. A positive `field` is
// the total length including that byte: "Photo - JPEG" takes 1 + 12 bytes and gets 19 zeros to
// fill 32. A field of 0 adds no padding.
QByteArray pascal(const QByteArray& s, int field)
{
    QByteArray b;
    b.append(char(s.size()));
    b.append(s);
    if (field > 0)
        b.append(QByteArray(field - b.size(), '\0'));
    return b;
}

}  // namespace

MovWriter::MovWriter(int width, int height, int framesPerSecond, int quality)
    : width_(width)
    , height_(height)
    , fps_(framesPerSecond)
    , quality_(quality)
{}

// On failure the list is left as it was, so frameCount() counts just the frames that were encoded.
bool MovWriter::addFrame(const QImage& frame)
{
    QByteArray data;
    QBuffer buf(&data);
    buf.open(QIODevice::WriteOnly);
    QImageWriter writer(&buf, "jpg");
    writer.setQuality(quality_);
    // The sample description in finish() states one size for the whole track, so a frame of
    // another size is stretched to it, without keeping its aspect ratio. RGB32 drops the alpha
    // channel, which JPEG cannot hold.
    const QImage rgb = frame.scaled(width_, height_).convertToFormat(QImage::Format_RGB32);
    if (!writer.write(rgb) || data.isEmpty())
        return false;
    frames_.append(data);
    return true;
}

// Can be called repeatedly, since it changes no member; frames added later appear in the next
// result.
QByteArray MovWriter::finish() const
{
    const quint32 count = quint32(frames_.size());
    // For example, 60 frames at 30 a second give a duration of 60 in units of 1/30 s, which is two
    // seconds.
    const quint32 duration = count;  // media time scale is the frame rate: one unit a frame
    QByteArray ftyp;
    ftyp.append("qt  ", 4);
    put32(ftyp, 0x200);
    ftyp.append("qt  ", 4);
    const QByteArray ftypAtom = atom("ftyp", ftyp);

    QByteArray mdatBody;
    QVector<quint32> offsets;
    // Chunk offsets count from the start of the file. The ftyp atom is 20 bytes and the mdat
    // header 8, so the first frame lies at 28; if it is 1000 bytes long, the second lies at 1028.
    // Anything put before the frames must be added here. Offsets are 32 bits wide, which bounds
    // the file size.
    quint32 at = quint32(ftypAtom.size() + 8);
    for (const QByteArray& f : frames_) {
        offsets.append(at);
        mdatBody.append(f);
        at += quint32(f.size());
    }

    // Movie header; the movie time scale is the frame rate as well.
    QByteArray mvhd;
    put32(mvhd, 0);  // version, flags
    put32(mvhd, 0);  // creation time
    put32(mvhd, 0);  // modification time
    put32(mvhd, quint32(fps_));  // time scale
    put32(mvhd, duration);
    put32(mvhd, 0x10000);  // rate 1.0
    put16(mvhd, 0x100);  // volume 1.0
    mvhd.append(QByteArray(10, '\0'));
    putMatrix(mvhd);
    for (int i = 0; i < 6; ++i)  // preview, poster, selection and current times
        put32(mvhd, 0);
    put32(mvhd, 2);  // next track id

    QByteArray tkhd;
    put32(tkhd, 0x3);  // enabled, in movie
    put32(tkhd, 0);
    put32(tkhd, 0);
    // The movie header's next track id must stay above this one.
    put32(tkhd, 1);  // track id
    put32(tkhd, 0);
    put32(tkhd, duration);
    tkhd.append(QByteArray(8, '\0'));
    put16(tkhd, 0);  // layer
    put16(tkhd, 0);  // alternate group
    put16(tkhd, 0);  // volume
    put16(tkhd, 0);
    putMatrix(tkhd);
    // Track sizes are 16.16 fixed point: a width of 640 is stored as 640 * 65536.
    put32(tkhd, quint32(width_) << 16);
    put32(tkhd, quint32(height_) << 16);

    QByteArray mdhd;
    put32(mdhd, 0);
    put32(mdhd, 0);
    put32(mdhd, 0);
    // Must be the same scale that the stts durations below are counted in.
    put32(mdhd, quint32(fps_));
    put32(mdhd, duration);
    put16(mdhd, 0);  // language
    put16(mdhd, 0);  // quality

    // Both handler atoms share this layout: "mhlr" names the kind of media, "dhlr" the way its
    // data is reached, with "alis" matching the entry in dref.
    auto handler = [](const char* kind, const char* sub, const QByteArray& name) {
        QByteArray h;
        put32(h, 0);
        h.append(kind, 4);
        h.append(sub, 4);
        put32(h, 0);
        put32(h, 0);
        put32(h, 0);
        h.append(pascal(name, 0));
        return atom("hdlr", h);
    };

    QByteArray vmhd;
    put32(vmhd, 0x1);
    put16(vmhd, 0x40);  // graphics mode: copy
    vmhd.append(QByteArray(6, '\0'));

    QByteArray alis;
    put32(alis, 0x1);  // the data is in this file
    QByteArray dref;
    put32(dref, 0);
    put32(dref, 1);
    dref.append(atom("alis", alis));

    QByteArray entry;
    entry.append(QByteArray(6, '\0'));
    put16(entry, 1);  // data reference index
    put16(entry, 0);  // version
    put16(entry, 0);  // revision
    put32(entry, 0);  // vendor
    put32(entry, 0);  // temporal quality
    put32(entry, 0x200);  // spatial quality
    put16(entry, quint32(width_));
    put16(entry, quint32(height_));
    // Horizontal and vertical resolution, 72 pixels an inch in 16.16 fixed point.
    put32(entry, 72u << 16);
    put32(entry, 72u << 16);
    put32(entry, 0);  // data size
    put16(entry, 1);  // frames per sample
    entry.append(pascal("Photo - JPEG", 32));
    put16(entry, 24);  // depth
    put16(entry, 0xffff);  // no colour table
    QByteArray stsd;
    put32(stsd, 0);
    put32(stsd, 1);
    stsd.append(atom("jpeg", entry));

    // A single run covers the track: `count` samples, each lasting one time unit.
    QByteArray stts;
    put32(stts, 0);
    put32(stts, 1);
    put32(stts, count);
    put32(stts, 1);

    // The one entry reads: from chunk 1 on, one sample a chunk, sample description 1. It lets stco
    // hold one offset for each frame.
    QByteArray stsc;  // one frame a chunk
    put32(stsc, 0);
    put32(stsc, 1);
    put32(stsc, 1);
    put32(stsc, 1);
    put32(stsc, 1);

    QByteArray stsz;
    put32(stsz, 0);
    // A common size of 0 says that a table of single sizes follows.
    put32(stsz, 0);
    put32(stsz, count);
    for (const QByteArray& f : frames_)
        put32(stsz, quint32(f.size()));

    QByteArray stco;
    put32(stco, 0);
    put32(stco, count);
    for (quint32 o : offsets)
        put32(stco, o);

    const QByteArray stbl = atom(
        "stbl", atom("stsd", stsd) + atom("stts", stts) + atom("stsc", stsc) + atom("stsz", stsz) + atom("stco", stco));
    const QByteArray minf = atom(
        "minf", atom("vmhd", vmhd) + handler("dhlr", "alis", "DataHandler") + atom("dinf", atom("dref", dref)) + stbl);
    const QByteArray mdia = atom("mdia", atom("mdhd", mdhd) + handler("mhlr", "vide", "VideoHandler") + minf);
    const QByteArray trak = atom("trak", atom("tkhd", tkhd) + mdia);
    const QByteArray moov = atom("moov", atom("mvhd", mvhd) + trak);
    // With moov last, the frame offsets do not depend on its length. The order of the first two
    // atoms is built into the offsets.
    return ftypAtom + atom("mdat", mdatBody) + moov;
}

namespace {

struct Vec3 {
    double x, y, z;
};

// Angles are in radians. The order matters, as turns about different axes do not commute.
Vec3 rotate(const Vec3& v, double ax, double ay, double az)
{
    // About x, then y, then z.
    Vec3 a{v.x, v.y * std::cos(ax) - v.z * std::sin(ax), v.y * std::sin(ax) + v.z * std::cos(ax)};
    Vec3 b{a.x * std::cos(ay) + a.z * std::sin(ay), a.y, -a.x * std::sin(ay) + a.z * std::cos(ay)};
    return Vec3{b.x * std::cos(az) - b.y * std::sin(az), b.x * std::sin(az) + b.y * std::cos(az), b.z};
}

}  // namespace

QImage renderSensorFrame(const QString& motion, double t, double duration, int width, int height)
{
    constexpr double kPi = 3.14159265358979323846;
    double ax = 0, ay = 0, az = 0;
    // At t equal to `duration` the remainder is 0 again, so that frame repeats the first one and
    // the clip loops without a jump.
    const double u = duration > 0 ? std::fmod(t, duration) / duration : 0.0;  // 0..1 over the clip
    if (motion == QLatin1String("eight")) {
        // A figure of eight: the long axis sweeps left-right once and up-down twice.
        ay = 1.1 * std::sin(2 * kPi * u);
        ax = 0.6 * std::sin(4 * kPi * u);
        az = 0.3 * std::sin(2 * kPi * u);
    } else if (motion == QLatin1String("axes")) {
        // Each third of the clip is one full turn about one axis. At u = 0.5 the phase is 1.5, so
        // the module is half way round about y while the other two angles stay 0.
        const double phase = 3.0 * u;
        const double turn = 2 * kPi * (phase - std::floor(phase));
        (phase < 1 ? ax : phase < 2 ? ay : az) = turn;
    } else {
        return QImage();
    }
    QImage img(width, height, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient back(0, 0, 0, height);
    back.setColorAt(0, QColor(54, 62, 74));
    back.setColorAt(1, QColor(26, 30, 36));
    p.fillRect(img.rect(), back);

    // A module of 40 x 26 x 12 mm with its cable lead on +x, seen slightly from above.
    const double hx = 1.0, hy = 0.65, hz = 0.3;
    // The index bits pick the signs: bit 0 for x, bit 1 for y, bit 2 for z. Corner 5 is therefore
    // +x, -y, +z. The face table relies on this numbering.
    std::array<Vec3, 8> corner;
    for (int i = 0; i < 8; ++i)
        corner[size_t(i)] = rotate(Vec3{(i & 1) ? hx : -hx, (i & 2) ? hy : -hy, (i & 4) ? hz : -hz}, ax - 0.5, ay, az);
    const double scale = std::min(width, height) * 0.3;
    auto project = [&](const Vec3& v) {
        // The eye sits at z = 5 looking along -z, so a point at z = 1 is enlarged by 5 / 4. The
        // model reaches less than 2.5 from the origin, which keeps the divisor positive. Image y
        // runs downwards, hence the minus sign.
        const double d = 5.0 / (5.0 - v.z);
        return QPointF(width / 2.0 + v.x * scale * d, height / 2.0 - v.y * scale * d);
    };
    struct Face {
        std::array<int, 4> idx;
        Vec3 normal;
        QColor colour;
    };
    const std::array<Face, 6> faces{{
        {{4, 5, 7, 6}, {0, 0, 1}, QColor(222, 226, 232)},  // top, with the status light
        {{0, 2, 3, 1}, {0, 0, -1}, QColor(60, 60, 66)},  // bottom
        {{1, 3, 7, 5}, {1, 0, 0}, QColor(200, 200, 205)},  // cable end
        {{0, 4, 6, 2}, {-1, 0, 0}, QColor(170, 170, 176)},
        {{2, 6, 7, 3}, {0, 1, 0}, QColor(185, 185, 190)},
        {{0, 1, 5, 4}, {0, -1, 0}, QColor(155, 155, 160)},
    }};
    // The cable leaves the +x end; it is hidden by the module unless that end faces the viewer.
    const QPointF lead = project(rotate(Vec3{hx, 0, 0}, ax - 0.5, ay, az));
    const QPointF far = project(rotate(Vec3{hx + 1.2, 0, -0.2}, ax - 0.5, ay, az));
    // Without a depth buffer, the drawing order decides what hides what: the cable goes before the
    // faces or after them.
    const bool cableInFront = rotate(Vec3{1, 0, 0}, ax - 0.5, ay, az).z > 0.0;
    auto drawCable = [&] {
        p.setPen(QPen(QColor(20, 20, 20), 4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(lead, far);
    };
    if (!cableInFront)
        drawCable();
    const Vec3 light{0.3, 0.5, 0.8};
    for (const Face& f : faces) {
        const Vec3 n = rotate(f.normal, ax - 0.5, ay, az);
        if (n.z <= 0.0)
            continue;  // facing away
        // Brightness runs from 0.45 for a face turned from the light to just under 1, as the light
        // vector is about 0.99 long.
        const double lit = 0.45 + 0.55 * std::max(0.0, n.x * light.x + n.y * light.y + n.z * light.z);
        QPolygonF poly;
        for (int i : f.idx)
            poly << project(corner[size_t(i)]);
        QColor c = f.colour;
        c.setRgbF(std::min(1.0, c.redF() * lit), std::min(1.0, c.greenF() * lit), std::min(1.0, c.blueF() * lit));
        p.setPen(QPen(QColor(20, 20, 20), 1.5));
        p.setBrush(c);
        p.drawPolygon(poly);
    }
    // The status light in the middle of the top face.
    if (rotate(Vec3{0, 0, 1}, ax - 0.5, ay, az).z > 0.0) {
        // The projected centre and two rim points span an ellipse, so the dot flattens with the
        // face as it tilts.
        const QPointF light0 = project(rotate(Vec3{0, 0, hz}, ax - 0.5, ay, az));
        const QPointF rim = project(rotate(Vec3{0.16, 0, hz}, ax - 0.5, ay, az));
        const QPointF rim2 = project(rotate(Vec3{0, 0.16, hz}, ax - 0.5, ay, az));
        QPolygonF dot;
        for (int i = 0; i < 24; ++i) {
            const double a = 2 * kPi * i / 24;
            dot << light0 + (rim - light0) * std::cos(a) + (rim2 - light0) * std::sin(a);
        }
        p.setPen(QPen(QColor(20, 20, 20), 1.5));
        p.setBrush(QColor(70, 200, 110));
        p.drawPolygon(dot);
    }
    if (cableInFront)
        drawCable();
    p.end();
    return img;
}

}  // namespace assetgen
