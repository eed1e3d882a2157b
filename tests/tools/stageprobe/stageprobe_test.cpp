#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMap>
#include <QPoint>
#include <QPointF>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QTextStream>
#include <QVector>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

struct Rgb {
    int r, g, b;
};

bool near(const QImage& img, int x, int y, Rgb c, int tol = 3)
{
    const QColor p = img.pixelColor(x, y);
    return std::abs(p.red() - c.r) <= tol && std::abs(p.green() - c.g) <= tol && std::abs(p.blue() - c.b) <= tol;
}

class StageProbe : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        outDir = QString(VS_BINARY_DIR) + "/test-output/stageprobe";
        QDir(outDir).removeRecursively();
        QDir().mkpath(outDir);
        QProcess probe;
        probe.setProcessChannelMode(QProcess::ForwardedChannels);
        probe.start(QString(VS_BINARY_DIR) + "/bin/stageprobe", {outDir});
        ASSERT_TRUE(probe.waitForStarted(30000));
        ASSERT_TRUE(probe.waitForFinished(240000));
        exitCode = probe.exitCode();
        QFile f(outDir + "/probe.txt");
        if (f.open(QIODevice::ReadOnly | QIODevice::Text)) {
            QTextStream in(&f);
            while (!in.atEnd()) {
                QString name;
                int x0, y0, x1, y1;
                in >> name >> x0 >> y0 >> x1 >> y1;
                if (!name.isEmpty())
                    boxes[name] = QRect(QPoint(x0, y0), QPoint(x1, y1));
            }
        }
    }
    static QImage load(const QString& name) { return QImage(outDir + "/" + name).convertToFormat(QImage::Format_RGB32); }

    static void checkHome();
    static void checkMovingNode();

    static QString outDir;
    static int exitCode;
    static QMap<QString, QRect> boxes;
};

QString StageProbe::outDir;
int StageProbe::exitCode = -1;
QMap<QString, QRect> StageProbe::boxes;

const Rgb kRed{255, 0, 0};
const Rgb kLight{128, 128, 128};
const Rgb kDark{102, 102, 102};
const Rgb kSky{26, 26, 26};

// A pixel of the ground: one of its two greys, or where a cell border crosses the pixel the
// filtered blend of them (a grey in between).
bool groundGrey(const QImage& img, int x, int y)
{
    const QColor p = img.pixelColor(x, y);
    const int lo = std::min({p.red(), p.green(), p.blue()}), hi = std::max({p.red(), p.green(), p.blue()});
    return hi - lo <= 3 && lo >= kDark.r - 3 && hi <= kLight.r + 3;
}

// One probe run per test program: the checks share its output folder.
TEST_F(StageProbe, EndToEnd)
{
    ASSERT_EQ(exitCode, 0);
    checkHome();
    checkMovingNode();
}

void StageProbe::checkHome()
{
    const QImage img = load("home.png");
    ASSERT_FALSE(img.isNull());
    const int w = img.width(), h = img.height();
    EXPECT_TRUE(near(img, w / 2, h / 2, kRed)) << img.pixelColor(w / 2, h / 2).name().toStdString();
    bool light = false, dark = false;
    for (int y = h - 100; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            light = light || near(img, x, y, kLight);
            dark = dark || near(img, x, y, kDark);
        }
    EXPECT_TRUE(light);
    EXPECT_TRUE(dark);
    int notSky = 0;
    for (int y = 0; y < 15; ++y)
        for (int x = 0; x < w; ++x)
            notSky += near(img, x, y, kSky) ? 0 : 1;
    EXPECT_EQ(notSky, 0);
}

void StageProbe::checkMovingNode()
{
    const QImage a = load("tick_10.png");
    const QImage b = load("tick_15.png");
    ASSERT_FALSE(a.isNull());
    ASSERT_FALSE(b.isNull());
    ASSERT_TRUE(boxes.contains("tick_10.png") && boxes.contains("tick_15.png"));
    const QRect box = (boxes["tick_10.png"] | boxes["tick_15.png"]).intersected(a.rect());
    ASSERT_FALSE(box.isEmpty());
    int changed = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            changed += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
    EXPECT_GT(changed, 50);

    // the ground 100 px away from the node stays as it was
    const int midY = box.center().y();
    const QPoint away[] = {{box.left() - 100, midY}, {box.right() + 100, midY}, {box.center().x(), box.bottom() + 100}};
    int checked = 0;
    for (const QPoint& p : away) {
        if (!a.rect().contains(p))
            continue;
        ++checked;
        EXPECT_EQ(a.pixel(p), b.pixel(p)) << p.x() << "," << p.y();
        const bool ground = groundGrey(a, p.x(), p.y()) || near(a, p.x(), p.y(), kRed);
        EXPECT_TRUE(ground) << p.x() << "," << p.y();
    }
    EXPECT_GE(checked, 2);
}

// The actor run: the player facade with the walking clip and two actors.
class ActorProbe : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // one probe run per test program; CTest may start several at once, each with its
        // own filter, so each gets its own folder
        QString run = QString::fromStdString(::testing::GTEST_FLAG(filter));
        run.replace(QRegularExpression("[^A-Za-z0-9_.-]"), "_");
        outDir = QString(VS_BINARY_DIR) + "/test-output/stageprobe-actors/" + run;
        QDir(outDir).removeRecursively();
        QDir().mkpath(outDir);
        QProcess probe;
        probe.setProcessChannelMode(QProcess::ForwardedChannels);
        probe.start(QString(VS_BINARY_DIR) + "/bin/stageprobe",
                    {"--actors", "2", "--bvh", QString(VS_BINARY_DIR) + "/fixtures/stage/walk.bvh", outDir});
        ASSERT_TRUE(probe.waitForStarted(30000));
        ASSERT_TRUE(probe.waitForFinished(280000));
        exitCode = probe.exitCode();
        QFile f(outDir + "/actors.txt");
        if (f.open(QIODevice::ReadOnly | QIODevice::Text)) {
            QTextStream in(&f);
            while (!in.atEnd()) {
                const QStringList parts = in.readLine().split(' ', Qt::SkipEmptyParts);
                if (parts.isEmpty())
                    continue;
                QVector<double> v;
                for (int i = 1; i < parts.size(); ++i)
                    v << parts[i].toDouble();
                values[parts[0]] = v;
            }
        }
    }
    static QImage load(const QString& name) { return QImage(outDir + "/" + name).convertToFormat(QImage::Format_RGB32); }
    static QVector<double> value(const QString& key)
    {
        EXPECT_TRUE(values.contains(key)) << key.toStdString();
        return values.value(key, QVector<double>(8, -1e9));
    }
    static QRect boxOf(const QString& key)
    {
        const QVector<double> v = value(key);
        return QRect(QPoint(int(v[0]), int(v[1])), QPoint(int(v[2]), int(v[3])));
    }
    static int differing(const QImage& a, const QImage& b, const QRect& r, int tol)
    {
        int n = 0;
        const QRect box = r.intersected(a.rect());
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x) {
                const QColor p = a.pixelColor(x, y), q = b.pixelColor(x, y);
                n += (std::abs(p.red() - q.red()) > tol || std::abs(p.green() - q.green()) > tol ||
                      std::abs(p.blue() - q.blue()) > tol)
                         ? 1
                         : 0;
            }
        return n;
    }
    // Pixels whose every channel is at least 180 in the band above a head.
    // Bright pixels of text above a head: rows with a few bright pixels side by side count, so
    // the bone stick of the head's end (a line one or two pixels wide) does not; the rows
    // start above the shoulders' sticks.
    static int brightAbove(const QImage& img, double hx, double hy)
    {
        int n = 0;
        for (int y = int(hy) - 80; y < int(hy) - 12; ++y) {
            int row = 0;
            for (int x = int(hx) - 45; x <= int(hx) + 45; ++x) {
                if (!img.rect().contains(x, y))
                    continue;
                const QColor p = img.pixelColor(x, y);
                row += (p.red() >= 180 && p.green() >= 180 && p.blue() >= 180) ? 1 : 0;
            }
            n += row >= 4 ? row : 0;
        }
        return n;
    }
    // The share of points along the segments (x0 y0 x1 y1 each; those of 4 pixels or more)
    // with a bright pixel (every channel at least 180) within a pixel.
    static double brightAlong(const QImage& img, const QVector<double>& segments)
    {
        int points = 0, bright = 0;
        for (int s = 0; s + 3 < segments.size(); s += 4) {
            const QPointF from(segments[s], segments[s + 1]), to(segments[s + 2], segments[s + 3]);
            const QPointF d = to - from;
            if (std::hypot(d.x(), d.y()) < 4.0)
                continue;
            for (int i = 1; i < 8; ++i) {
                const QPointF p = from + d * (i / 8.0);
                bool hit = false;
                for (int dy = -1; dy <= 1 && !hit; ++dy)
                    for (int dx = -1; dx <= 1 && !hit; ++dx) {
                        const QPoint q(int(std::lround(p.x())) + dx, int(std::lround(p.y())) + dy);
                        if (!img.rect().contains(q))
                            continue;
                        const QColor c = img.pixelColor(q);
                        hit = c.red() >= 180 && c.green() >= 180 && c.blue() >= 180;
                    }
                ++points;
                bright += hit ? 1 : 0;
            }
        }
        return points ? double(bright) / points : 0.0;
    }
    // Reddish pixels of `on` near a point that `off` does not show the same.
    static int reddishShownNear(const QImage& on, const QImage& off, double cx, double cy)
    {
        int n = 0;
        for (int y = int(cy) - 15; y <= int(cy) + 15; ++y)
            for (int x = int(cx) - 15; x <= int(cx) + 15; ++x) {
                if (!on.rect().contains(x, y))
                    continue;
                const QColor p = on.pixelColor(x, y);
                const bool reddish = p.red() >= 20 && p.red() >= p.green() + 15 && p.red() >= p.blue() + 15;
                n += (reddish && on.pixel(x, y) != off.pixel(x, y)) ? 1 : 0;
            }
        return n;
    }

    // Mean brightness ((r + g + b) / 3) of the box's pixels that `shown` draws: those that
    // differ from `background`, or with no background those that are not the black clear.
    struct Brightness {
        int pixels = 0;
        double mean = 0;
    };
    static Brightness drawnBrightness(const QImage& shown, const QImage* background, const QRect& r)
    {
        Brightness out;
        double sum = 0;
        const QRect box = r.intersected(shown.rect());
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x) {
                const QColor p = shown.pixelColor(x, y);
                bool drawn = false;
                if (background) {
                    const QColor q = background->pixelColor(x, y);
                    drawn = std::abs(p.red() - q.red()) > 3 || std::abs(p.green() - q.green()) > 3 ||
                            std::abs(p.blue() - q.blue()) > 3;
                } else {
                    drawn = std::max({p.red(), p.green(), p.blue()}) > 3;
                }
                if (drawn) {
                    ++out.pixels;
                    sum += (p.red() + p.green() + p.blue()) / 3.0;
                }
            }
        out.mean = out.pixels ? sum / out.pixels : 0;
        return out;
    }

    static QString outDir;
    static int exitCode;
    static QMap<QString, QVector<double>> values;
};

QString ActorProbe::outDir;
int ActorProbe::exitCode = -1;
QMap<QString, QVector<double>> ActorProbe::values;

TEST_F(ActorProbe, EndToEnd)
{
    ASSERT_EQ(exitCode, 0);
    EXPECT_EQ(value("init")[0], 1);

    // the actor shows within 10 ticks and moves; the ground 150 px away stays
    EXPECT_LE(value("ticks_to_show")[0], 10);
    const QImage empty = load("empty.png"), a = load("actor_a.png"), b = load("actor_b.png");
    ASSERT_FALSE(empty.isNull() || a.isNull() || b.isNull());
    const QRect box = boxOf("actor_a.png") | boxOf("actor_b.png");
    EXPECT_GT(differing(empty, a, boxOf("actor_a.png"), 3), 200);
    EXPECT_GT(differing(a, b, box, 3), 50);
    int groundChecked = 0;
    for (const QPoint& p : {QPoint(box.left() - 150, box.center().y()), QPoint(box.right() + 150, box.center().y())}) {
        if (!a.rect().contains(p))
            continue;
        ++groundChecked;
        EXPECT_EQ(differing(a, b, QRect(p, QSize(1, 1)), 3), 0) << p.x() << "," << p.y();
    }
    EXPECT_GE(groundChecked, 1);

    // dressed: the thigh piece sits between hip and knee
    EXPECT_LT(value("rest_piece_offset")[0], 1.0);
    EXPECT_GE(value("applied_frames")[0], 30);
    EXPECT_LT(value("motion_piece_offset")[0], 1.0);
    // the bone sticks are drawn where the joints are after the motion, not where they were
    // first drawn
    const QVector<double> sticks = value("stick_segments");
    ASSERT_GE(sticks.size(), 40);
    EXPECT_GE(brightAlong(load("sticks.png"), sticks), 0.9);
    // the shader moves and lights the dressed pieces as the CPU and the fixed pipeline do
    EXPECT_EQ(value("pieces_on_gpu"), (QVector<double>{1, 1}));
    EXPECT_EQ(value("pieces_on_gpu_when_refused")[0], 0);
    const QImage gpu = load("pieces_gpu.png"), cpu = load("pieces_cpu.png");
    ASSERT_FALSE(gpu.isNull() || cpu.isNull());
    EXPECT_GT(differing(empty, gpu, boxOf("actor_a.png"), 3), 200);
    EXPECT_LE(differing(gpu, cpu, gpu.rect(), 6), 20);

    // labels over both heads with two actors only
    const QVector<double> one = value("head_one"), two = value("head_two"), removed = value("head_removed");
    EXPECT_EQ(brightAbove(load("one.png"), one[0], one[1]), 0);
    EXPECT_GT(brightAbove(load("two.png"), two[0], two[1]), 10);
    EXPECT_GT(brightAbove(load("two.png"), two[2], two[3]), 10);
    EXPECT_EQ(brightAbove(load("removed8.png"), removed[0], removed[1]), 0);

    // centre of mass
    EXPECT_EQ(value("com_ball"), (QVector<double>{10, -30, 20}));
    EXPECT_EQ(value("com_disc"), (QVector<double>{10, -30, 0}));
    const QVector<double> px = value("com_pixel");
    EXPECT_GT(reddishShownNear(load("com_on.png"), load("com_off.png"), px[0], px[1]), 20);
    EXPECT_EQ(value("com_hidden")[0], 1);

    // contacts
    EXPECT_EQ(value("contact_count")[0], 2);
    EXPECT_EQ(value("contact_pos"), (QVector<double>{10, -30, 20}));
    EXPECT_EQ(value("contact_in"), (QVector<double>{1, 0, 0}));
    EXPECT_EQ(value("contact_out"), (QVector<double>{0, 0, 1}));
    EXPECT_EQ(value("contact_count3")[0], 3);
    EXPECT_EQ(value("contact_hidden")[0], 1);

    // pause and resume
    const QImage da = load("disabled_a.png"), db = load("disabled_b.png"), en = load("enabled.png");
    ASSERT_FALSE(da.isNull() || db.isNull() || en.isNull());
    EXPECT_EQ(differing(da, db, da.rect(), 0), 0);
    EXPECT_GT(value("refused_writes")[0], 0);
    EXPECT_GT(differing(db, en, box, 3), 50);

    // camera trace
    EXPECT_LE(value("trace_on_max_px")[0], 10.0);
    EXPECT_GT(value("trace_off_px")[0], 50.0);

    // everything removed: the bare ground again
    EXPECT_EQ(value("registry_after_clear")[0], 0);
    const QImage cleared = load("cleared.png");
    EXPECT_EQ(differing(empty, cleared, empty.rect(), 3), 0);
}

// The dressed actor in the stage view is shaded by the head light as a plain viewer
// shades the same actor's nodes: not its ambient colour only.
TEST_F(ActorProbe, DressedActorIsLitAsInAPlainViewer)
{
    ASSERT_EQ(exitCode, 0);
    const QImage empty = load("empty.png"), stage = load("actor_a.png"), plain = load("plain_a.png");
    ASSERT_FALSE(empty.isNull() || stage.isNull() || plain.isNull());
    const QRect box = boxOf("actor_a.png");
    const Brightness inStage = drawnBrightness(stage, &empty, box);
    const Brightness inPlain = drawnBrightness(plain, nullptr, box);
    ASSERT_GT(inStage.pixels, 500);
    ASSERT_GT(inPlain.pixels, 500);
    EXPECT_GT(inStage.mean, 50.0);
    EXPECT_NEAR(inStage.mean, inPlain.mean, 0.2 * inPlain.mean);
}

}  // namespace
