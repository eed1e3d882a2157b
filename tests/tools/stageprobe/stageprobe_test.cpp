#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMap>
#include <QProcess>
#include <QRect>
#include <QTextStream>

#include <gtest/gtest.h>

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
        const bool ground = near(a, p.x(), p.y(), kLight) || near(a, p.x(), p.y(), kDark) ||
                            near(a, p.x(), p.y(), kRed);
        EXPECT_TRUE(ground) << p.x() << "," << p.y();
    }
    EXPECT_GE(checked, 2);
}

}  // namespace
