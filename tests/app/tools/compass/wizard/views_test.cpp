// The cube and point-cloud views drawn by GL on the X server: colours of the faces, the
// square cube in a wide view, the samples as green points, the fit seam, zoom and orbit.
#include <QApplication>
#include <QGLWidget>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

#include "app/tools/compass/compassfit.h"
#include "app/tools/compass/countwidget.h"
#include "app/tools/compass/cubeview.h"
#include "app/tools/compass/myglwidget.h"
#include "tests/app/tools/compass/wizard/wizard_env.h"

namespace {

// Paints now, then reads what was drawn.
QImage grabCube(Rect& view)
{
    // The cast is unchecked: it holds only while the view draws on a QGLWidget viewport.
    auto* gl = static_cast<QGLWidget*>(view.viewport());
    gl->repaint();
    return gl->grabFrameBuffer();
}

// Each channel may be off by 3, so a wanted 139 takes 136 to 142. A failure prints the position,
// as one image is probed at several points.
void expectColour(const QImage& image, QPoint at, QColor want)
{
    const QColor got = image.pixelColor(at);
    EXPECT_NEAR(got.red(), want.red(), 3) << at.x() << "," << at.y();
    EXPECT_NEAR(got.green(), want.green(), 3) << at.x() << "," << at.y();
    EXPECT_NEAR(got.blue(), want.blue(), 3) << at.x() << "," << at.y();
}

struct FaceCase {
    SensorQuat q;
    QColor centre;
};

TEST(CubeView, ShowsTheFaceTheSensorTurnsTowardsTheViewerOnTheBackground)
{
    Rect view;
    view.resize(670, 350);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // The two centre colours lie far apart, so a view that ignores the posture fails one of the
    // cases. The darker face is still told from the background: 64 against 57 in green and 74
    // against 63 in blue are both beyond the tolerance of 3.
    for (const FaceCase& c :
        {FaceCase{{1, 0, 0, 0}, QColor(127, 139, 149)}, FaceCase{{0, 0, 1, 0}, QColor(55, 64, 74)}}) {
        view.onSensorPostureArrive(161, c.q);
        const QImage image = grabCube(view);
        // The probes below are fixed pixel positions, so the frame buffer must have exactly the
        // widget's size; (335, 175) is then its middle.
        ASSERT_EQ(image.size(), QSize(670, 350));
        expectColour(image, QPoint(335, 175), c.centre);
        expectColour(image, QPoint(0, 0), QColor(52, 57, 63));
        expectColour(image, QPoint(669, 349), QColor(52, 57, 63));
    }
}

TEST(CubeView, AWideViewKeepsTheCubeSquareAndCentred)
{
    Rect view;
    view.resize(1000, 300);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.onSensorPostureArrive(161, SensorQuat{});
    const QImage image = grabCube(view);
    // The cube's box spans the same share of the square's side both ways, centred.
    auto lit = [&](int x, int y) { return image.pixelColor(x, y) != QColor(52, 57, 63); };
    // The bounds start inside out, so a picture with nothing lit leaves right at -1 and left at
    // 1000, and the assertion after the scan stops the test.
    int left = 1000, right = -1, top = 300, bottom = -1;
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 1000; ++x)
            if (lit(x, y)) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    ASSERT_GE(right, left);
    // The shorter side gives the square: 300 x 300 in the middle of 1000 x 300, from x = 350 to
    // 650, with its centre at (500, 150).
    EXPECT_NEAR((left + right) / 2.0, 500, 2);
    EXPECT_NEAR((top + bottom) / 2.0, 150, 2);
    EXPECT_GT(left, 350);  // nothing drawn outside the centred 300 x 300 square
    EXPECT_LT(right, 650);
    // The last posture stays when no more arrive.
    const QImage again = grabCube(view);
    // The second grab paints again without a new posture, so any drift or reset of the cube
    // between paints would show as a difference.
    EXPECT_EQ(again, image);
}

TEST(CountDown, CountsToZeroThenHidesAndStartsTheCollectionOnce)
{
    wizardtest::Env env;  // scaled timer table
    QWidget dialog;
    dialog.resize(690, 400);
    CountWidget count(&dialog);
    count.setFixedSize(690, 400);  // as the wizard sets it
    QSignalSpy started(&count, &CountWidget::sig_startCollectData);
    std::vector<int> seen;
    count.start(5);
    EXPECT_TRUE(count.isVisible());
    EXPECT_EQ(count.geometry(), dialog.geometry());
    // The condition also samples the number, adding it only when it changed. It runs before any
    // event is handled, so the first entry is the starting 5. Polling could miss a number in
    // between, which is why only the first and last entries are checked.
    ASSERT_TRUE(wizardtest::waitFor([&] {
        if (seen.empty() || seen.back() != count.count())
            seen.push_back(count.count());
        return started.count() > 0;
    }));
    EXPECT_EQ(seen.front(), 5);
    EXPECT_EQ(seen.back(), 0);
    EXPECT_FALSE(count.isVisible());
    // The condition is never true, so this simply runs the event loop for 100 ms and gives a timer
    // left running the chance to send the signal again. The false result is expected and dropped.
    wizardtest::waitFor([] { return false; }, 100);
    EXPECT_EQ(started.count(), 1);
}

TEST(CountDown, TheNumberChangesOnlyItsSquareOfTheBackdrop)
{
    CountWidget count;
    count.start(5);
    // Both images use the same format, so that pixels of equal colour and alpha compare equal.
    const QImage shown = count.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    count.stop();
    QImage plain(shown.size(), QImage::Format_ARGB32_Premultiplied);
    plain.fill(Qt::transparent);
    {
        // The block ends the painter before the image is read below.
        QPainter p(&plain);
        const QPixmap back(QStringLiteral(":/wizard/resources/wizard/CountDownBack.png"));
        ASSERT_EQ(back.size(), QSize(690, 640));
        // The backdrop is 640 high and is squeezed into 400; the picture must be drawn just as the
        // widget does it, or pixels outside the number would differ.
        p.drawPixmap(QRect(0, 0, 690, 400), back);
    }
    // A QRect made from two points includes both, so this is 427 - 280 + 1 = 148 pixels wide and
    // equally high.
    const QRect number(QPoint(280, 120), QPoint(427, 267));
    int inside = 0, outside = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            if (shown.pixel(x, y) != plain.pixel(x, y))
                ++(number.contains(x, y) ? inside : outside);
    EXPECT_GT(inside, 500) << "the number shows";
    EXPECT_EQ(outside, 0);
}

// Counts pixels of exactly pure green after a paint of its own. Each call therefore draws once
// more, which matters where a test counts on what the last paint left behind.
int greenPixels(MyGLWidget& view)
{
    view.updateGL();
    const QImage image = view.grabFrameBuffer();
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += image.pixelColor(x, y) == QColor(0, 255, 0);
    return n;
}

// n samples on an ellipsoid around (120, -80, 40).
QVector<CalcWork::DataPoint> ellipsoid(int n)
{
    QVector<CalcWork::DataPoint> points;
    for (int i = 0; i < n; ++i) {
        // Heights are evenly spaced and stay clear of the poles: for n = 100 they run from 0.99 to
        // -0.99, so r is never 0 and no two samples fall together at a tip.
        const double z = 1 - 2 * (i + 0.5) / n;
        const double r = std::sqrt(1 - z * z);
        const double phi = i * 2.399963;
        // The half axes are 510, 600 and 690. The first of 100 samples gets z = 40 + 690 * 0.99,
        // rounded to 723, and all values stay well inside 16 bits.
        points.append(CalcWork::DataPoint{qint16(std::lround(120 + 510 * r * std::cos(phi))),
            qint16(std::lround(-80 + 600 * r * std::sin(phi))), qint16(std::lround(40 + 690 * z))});
    }
    return points;
}

TEST(PointCloud, DrawsRawSamplesThenFittedOnesAndNothingForAFailedFit)
{
    MyGLWidget view;
    view.resize(670, 350);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // The count without samples is the base line, so green that belongs to the scene itself is not
    // taken for points.
    const int empty = greenPixels(view);

    view.onNewPointArrived(ellipsoid(100));
    EXPECT_GT(greenPixels(view), empty);

    view.onNewPointArrived(ellipsoid(300));
    EXPECT_GT(greenPixels(view), empty);
    EXPECT_TRUE(view.fit().ok);
    // Three floats for each of the 300 samples. The call replaces the set: adding to the 100
    // before would give 1200.
    ASSERT_EQ(view.fittedPoints().size(), 900u);
    // Fitted points lie on the unit sphere.
    const auto& f = view.fittedPoints();
    for (size_t i = 0; i < f.size(); i += 3)
        EXPECT_NEAR(std::sqrt(f[i] * f[i] + f[i + 1] * f[i + 1] + f[i + 2] * f[i + 2]), 1.0, 0.05);

    // The fitter is set for the whole process, not for this view. A default CompassFit stands for
    // a fit that failed.
    compasstool::setFitter([](const std::vector<int16_t>&) { return compasstool::CompassFit{}; });
    // Drops the good fit from above, which could otherwise still be drawn and counted.
    view.cleanPointData();
    view.onNewPointArrived(ellipsoid(300));
    EXPECT_EQ(greenPixels(view), empty);
    // Puts the normal fitter back; later tests in the same process would otherwise get the failing
    // one.
    compasstool::setFitter({});
}

// One step is 120, the unit of a wheel notch in Qt. sendEvent delivers at once, so the zoom has
// changed when this returns.
void turnWheel(MyGLWidget& view, int steps)
{
    QWheelEvent e(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, steps * 120), Qt::NoButton, Qt::NoModifier,
        Qt::NoScrollPhase, false);
    QApplication::sendEvent(&view, &e);
}

// New samples in a view that stays reuse the arrows and discs drawn before; the picture must be
// the one a full drawing gives. The second set lies right behind the first as seen from the
// initial eye, so depth left over from the first would hide it.
TEST(PointCloud, NewSamplesInAStillViewLookExactlyAsAFullDrawing)
{
    MyGLWidget view;
    view.resize(670, 350);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.updateGL();
    view.updateGL();
    const int empty = greenPixels(view);
    // Later paints clear to the grey background, never to the black of the first one.
    EXPECT_EQ(view.grabFrameBuffer().pixelColor(2, 2), QColor(52, 57, 63));

    const QVector<CalcWork::DataPoint> near = ellipsoid(100);
    // Shifted by 150 on all three axes, along the diagonal: the centre (120, -80, 40) moves to
    // (-30, -230, -110).
    QVector<CalcWork::DataPoint> behind;
    for (const CalcWork::DataPoint& p : near)
        behind.append(CalcWork::DataPoint{qint16(p.x - 150), qint16(p.y - 150), qint16(p.z - 150)});
    view.onNewPointArrived(near);
    view.updateGL();
    view.onNewPointArrived(behind);
    view.updateGL();
    const QImage reused = view.grabFrameBuffer();

    turnWheel(view, 1);  // another view: everything is drawn anew, then again at the first zoom
    view.updateGL();
    const QImage zoomed = view.grabFrameBuffer();
    turnWheel(view, -1);
    view.updateGL();
    const QImage full = view.grabFrameBuffer();

    // Proves that the wheel did change the view. If it had not, the last picture could have come
    // from reuse as well and the comparison would mean nothing.
    EXPECT_NE(zoomed, full);
    ASSERT_EQ(reused.size(), full.size());
    int differing = 0;
    for (int y = 0; y < full.height(); ++y)
        for (int x = 0; x < full.width(); ++x)
            differing += reused.pixel(x, y) != full.pixel(x, y);
    EXPECT_EQ(differing, 0);
    EXPECT_GT(greenPixels(view), empty);
}

TEST(PointCloud, TheWheelStopsAtOneAndADragOrbits)
{
    MyGLWidget view;
    view.resize(400, 300);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // Far more notches than the way down needs, so the zoom must rest exactly on its limit.
    for (int i = 0; i < 20; ++i) {
        QWheelEvent down(QPointF(200, 150), QPointF(200, 150), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
            Qt::NoScrollPhase, false);
        QApplication::sendEvent(&view, &down);
    }
    EXPECT_EQ(view.zoom(), 1.0);

    QMouseEvent press(QEvent::MouseButtonPress, QPointF(100, 100), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // A move carries no button of its own; the held left button is in the buttons state, as Qt
    // sends it during a drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(200, 100), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(200, 100), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &press);
    QApplication::sendEvent(&view, &move);
    QApplication::sendEvent(&view, &release);
    // The start angle is pi/4. The 100 pixels to the right add pi * 100 / 300 = 1.047, where 300
    // is the height of the view; the drag is level, so theta stays.
    EXPECT_NEAR(view.phi() - float(M_PI / 4), 1.047, 0.001);
    EXPECT_NEAR(view.theta(), float(M_PI / 4), 1e-6);
}

}  // namespace
