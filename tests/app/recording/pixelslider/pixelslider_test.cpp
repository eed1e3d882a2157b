// The contact strip: pixel and frame mapping, the window and value operations with and
// without signals, the right-button selection and its menu, the smoothing warning, the flat
// look of an unused strip and the colours it draws.
#include "app/recording/pixelslider.h"
#include "tests/app/recording/stripmenu.h"
#include "tests/support/prompts/promptresponder.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>

// Colours in failure messages.
void PrintTo(const QColor& c, std::ostream* os)
{
    *os << "rgba(" << c.red() << ", " << c.green() << ", " << c.blue() << ", " << c.alpha() << ")";
}

namespace {

// The text SmoothingReplacesTheMenuByAWarning hands to the prompt responder as the message to
// expect.
const QString kSmoothWarning = QStringLiteral("Contact Editing is unavailable because smooth factor is enabled.");

// Every frame of 0..frames-1, in contact where `contact` says so.
QVector<bool> framesOf(int frames, const std::function<bool(int)>& contact)
{
    // The index is the frame number, counted from 0, and zero frames give an empty vector.
    QVector<bool> v(frames);
    for (int i = 0; i < frames; ++i)
        v[i] = contact(i);
    return v;
}

// A spied signal's arguments as numbers.
std::vector<long> args(const QList<QVariant>& call)
{
    // Lets a whole call be compared with a vector of numbers. An argument that does not convert to
    // a number comes out as 0.
    std::vector<long> out;
    for (const QVariant& v : call)
        out.push_back(long(v.toLongLong()));
    return out;
}

// Counts the paint events of a widget and keeps the regions they repaint.
class PaintSpy : public QObject
{
public:
    // Qt drops an event filter when the filter object is destroyed, so a spy local to a test may
    // go before its widget.
    explicit PaintSpy(QWidget* w) { w->installEventFilter(this); }
    // One entry per paint event, in the order of delivery. Tests clear it before the step they
    // measure.
    QList<QRegion> regions;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            regions << static_cast<QPaintEvent*>(e)->region();
        // False passes the event on, so the widget still paints itself while it is watched.
        return false;
    }
};

// A fresh strip of 400 by 20 pixels for each test. The pixel numbers in the tests rest on this
// width: a window of 100 frames gets four pixels per frame.
class PixelSliderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        strip.reset(new PixelSlider);
        strip->resize(400, 20);
        strip->show();  // the strip takes its width from its first resize event
        // A fatal failure in SetUp keeps the test body from running, so no test goes on with a
        // strip that was not exposed.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(strip.get()));
    }

    // Data of `frames` frames, the window first..last, used.
    void fill(
        int frames, int first, int last, const std::function<bool(int)>& contact = [](int) { return false; })
    {
        // The data range has to be set before the window, because a window reaching outside the
        // data is ignored. On a fresh strip with data 0..99, the window 50..149 would be refused
        // until the range has grown to 0..999.
        strip->setPixmap(framesOf(frames, contact));
        strip->setMinMaxValuePrivate(0, frames - 1);
        strip->setMinMaxBoundPrivate(first, last);
        // Without this the strip would paint flat and ignore the mouse.
        strip->setUsed(true);
    }

    // The marker column of a frame at half the strip's height. With the window 0..99, frame 33
    // gives x = 33 * 4 + 2 = 134.
    QPoint at(long frame) const { return QPoint(strip->markerX(frame), 10); }

    void move(Qt::MouseButtons held, const QPoint& pos)
    {
        // A move event names no button of its own; the held ones go into the buttons argument.
        // sendEvent delivers at once, so the strip has handled the move when this returns.
        QMouseEvent e(QEvent::MouseMove, pos, strip->mapToGlobal(pos), Qt::NoButton, held, Qt::NoModifier);
        QApplication::sendEvent(strip.get(), &e);
    }

    // Right press on `from`, drags over `over`, releases on the last one.
    void rightDrag(long from, const std::vector<long>& over)
    {
        // With an empty `over` the release falls on the pressed pixel, which makes a plain right
        // click.
        QTest::mousePress(strip.get(), Qt::RightButton, Qt::NoModifier, at(from));
        QPoint last = at(from);
        for (long f : over)
            move(Qt::RightButton, last = at(f));
        QTest::mouseRelease(strip.get(), Qt::RightButton, Qt::NoModifier, last);
    }

    // Renders the widget into an image of its own, so the colours read do not depend on what the
    // screen shows.
    QImage grab() { return strip->grab().toImage(); }

    std::unique_ptr<PixelSlider> strip;
};

TEST_F(PixelSliderTest, StartsFlatWithTheDefaultRangesAndColours)
{
    EXPECT_EQ(strip->minValue(), 0);
    EXPECT_EQ(strip->maxValue(), 99);
    EXPECT_EQ(strip->minBound(), 0);
    EXPECT_EQ(strip->maxBound(), 99);
    EXPECT_EQ(strip->value(), 0);
    EXPECT_FALSE(strip->isUsed());
    EXPECT_TRUE(strip->isEditable());
    EXPECT_FALSE(strip->isSmoothFactorEnabled());
    EXPECT_TRUE(strip->frameInfo().isEmpty());
    EXPECT_EQ(strip->minimumHeight(), 3);
    EXPECT_EQ(strip->markerColour(), QColor(54, 135, 198));
    EXPECT_EQ(strip->unusableColour(), QColor(56, 77, 101));
    EXPECT_EQ(strip->uncontactColour(), QColor(48, 52, 58));
    EXPECT_EQ(strip->contactColour(), QColor(24, 26, 28));
    EXPECT_EQ(strip->selectionColour(), QColor(140, 186, 233));
    QStringList texts;
    // The separator is left out of the texts, and its place at index 3 is checked on its own. The
    // recalculation entries therefore have the indices 4 to 6, which the backward drag test uses.
    for (QAction* a : strip->contextMenu()->actions())
        if (!a->isSeparator())
            texts << a->text();
    EXPECT_EQ(texts,
        QStringList({"Contact", "Uncontact", "Default", "Recalculate the selected frames",
            "Recalculate from the current frame to the end", "Recalculate all frames"}));
    EXPECT_TRUE(strip->contextMenu()->actions().at(3)->isSeparator());
}

TEST_F(PixelSliderTest, PixelsMapToFramesOfTheWindow)
{
    // The first frame of a window of 100 frames, a pixel that may lie off the strip, and the frame
    // expected there.
    struct Case {
        int first;
        int x;
        long frame;
    };
    // 100 frames on 400 pixels: four pixels per frame.
    const Case cases[] = {{0, 0, 0}, {0, 3, 0}, {0, 4, 1}, {0, 399, 99}, {0, -7, 0}, {0, 1000, 99}, {50, 0, 50},
        {50, 3, 50}, {50, 203, 100}, {50, 399, 149}};
    for (const Case& c : cases) {
        // With 1000 frames both windows lie inside the data. Pixel 203 in the window 50..149 gives
        // 203 / 4 = 50 whole frames past the first, so frame 100. Pixels off the strip are held to
        // the ends: -7 gives the first frame and 1000 the last.
        fill(1000, c.first, c.first + 99);
        EXPECT_DOUBLE_EQ(strip->pixelsPerFrame(), 4.0);
        EXPECT_EQ(strip->frameAt(c.x), c.frame) << "first " << c.first << " x " << c.x;
    }
    // The last case has left the window at 50..149. Frame 77 is 27 frames in, so its marker is at
    // 27 * 4 + 2 = 110 and its band covers the columns 109 to 111, with the marker in the middle.
    for (long f : {50L, 51L, 77L, 149L}) {
        EXPECT_EQ(strip->markerX(f), (f - 50) * 4 + 2) << f;
        EXPECT_EQ(strip->markerBand(f), QRect(int(f - 50) * 4 + 1, 0, 3, 20)) << f;
    }
}

TEST_F(PixelSliderTest, AStripWithoutWidthMapsEveryPixelToTheFirstFrame)
{
    QWidget holder;
    // The holder owns the strip and deletes it. As a child the strip can keep a width of zero,
    // while a platform may give a top-level window a minimum size.
    PixelSlider* narrow = new PixelSlider(&holder);
    narrow->setGeometry(0, 0, 0, 20);
    holder.resize(50, 20);
    holder.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&holder));
    narrow->setPixmap(framesOf(100, [](int) { return true; }));
    narrow->setMinMaxBoundPrivate(10, 60);
    narrow->setUsed(true);
    // No width means zero pixels per frame, so frameAt cannot divide by it and has to answer with
    // the first frame of the window, here 10.
    EXPECT_EQ(narrow->pixelsPerFrame(), 0.0);
    for (int x : {-3, 0, 1, 250})
        EXPECT_EQ(narrow->frameAt(x), 10) << x;
    narrow->repaint();
}

TEST_F(PixelSliderTest, MovingTheValueInsideTheWindowRepaintsTwoBands)
{
    fill(100, 0, 99);
    // Delivers the repaints that fill has left pending, so that the spy sees only those of the
    // value changes.
    QApplication::processEvents();
    PaintSpy spy(strip.get());
    // Frames 10 and 11 are the close case: their bands cover the columns 41 to 43 and 45 to 47.
    // Column 44 between them keeps the region at two rectangles.
    for (long f : {10L, 11L, 40L}) {
        const long old = strip->value();
        spy.regions.clear();
        strip->setValuePrivate(f);
        // Updates asked for before the event loop runs are merged, so the old and the new band
        // arrive in one paint event.
        QApplication::processEvents();
        ASSERT_EQ(spy.regions.size(), 1) << f;
        EXPECT_EQ(spy.regions[0], QRegion(strip->markerBand(old)) + QRegion(strip->markerBand(f))) << f;
        EXPECT_EQ(spy.regions[0].rectCount(), 2) << f;
    }
    // Leaving the window scrolls it: the whole strip.
    strip->setMinMaxValuePrivate(0, 999);
    spy.regions.clear();
    // The window is still 0..99 here, as it lies inside the wider range, so 500 is outside it.
    strip->setValuePrivate(500);
    QApplication::processEvents();
    ASSERT_EQ(spy.regions.size(), 1);
    EXPECT_EQ(spy.regions[0], QRegion(strip->rect()));
}

TEST_F(PixelSliderTest, PrivateValueScrollsTheWindowSilentlyAndThePlainOneSignals)
{
    fill(1000, 50, 149);
    strip->setValuePrivate(60);
    QSignalSpy bounds(strip.get(), &PixelSlider::minMaxBoundChanged);
    QSignalSpy values(strip.get(), &PixelSlider::valueChanged);
    QSignalSpy ranges(strip.get(), &PixelSlider::minMaxValueChanged);

    strip->setValuePrivate(20);
    // The window keeps its 100 frames and moves just far enough. A value below it becomes its
    // first frame, 20..119; a value above it becomes its last, 300 - 99 = 201 up to 300.
    EXPECT_EQ(std::make_pair(strip->minBound(), strip->maxBound()), std::make_pair(20L, 119L));
    EXPECT_EQ(strip->value(), 20);
    strip->setValuePrivate(300);
    EXPECT_EQ(std::make_pair(strip->minBound(), strip->maxBound()), std::make_pair(201L, 300L));
    EXPECT_EQ(bounds.count() + values.count() + ranges.count(), 0);

    // Each signal spy records one signal only, so the order between two signals needs a common
    // log.
    std::vector<std::string> order;
    QObject::connect(strip.get(), &PixelSlider::minMaxBoundChanged,
        [&](long a, long b) { order.push_back("bounds " + std::to_string(a) + " " + std::to_string(b)); });
    QObject::connect(
        strip.get(), &PixelSlider::valueChanged, [&](long v) { order.push_back("value " + std::to_string(v)); });
    // The window is 201..300 at this point, so 10 scrolls it to 10..109. The window is reported
    // before the value.
    strip->setValue(10);
    strip->setValue(50);  // inside the window: the value only
    strip->setValue(50);  // unchanged: nothing
    EXPECT_EQ(order, (std::vector<std::string>{"bounds 10 109", "value 10", "value 50"}));
    EXPECT_EQ(strip->property("value").toLongLong(), 50);
}

TEST_F(PixelSliderTest, PrivateFormsIgnoreWhatLiesOutsideTheData)
{
    fill(200, 20, 119);
    strip->setValuePrivate(40);
    QSignalSpy bounds(strip.get(), &PixelSlider::minMaxBoundChanged);
    QSignalSpy values(strip.get(), &PixelSlider::valueChanged);
    // The data is 0..199, so -1 and 200 are the nearest values outside it on either side.
    for (long v : {-1L, 200L, 5000L})
        strip->setValuePrivate(v);
    EXPECT_EQ(strip->value(), 40);
    // In turn: reversed, starting before the data, ending one frame after it, and reaching past
    // both ends. Each is dropped whole, not cut to fit.
    const std::pair<long, long> windows[] = {{60, 50}, {-5, 50}, {150, 200}, {-10, 300}};
    for (const auto& [lo, hi] : windows)
        strip->setMinMaxBoundPrivate(lo, hi);
    EXPECT_EQ(std::make_pair(strip->minBound(), strip->maxBound()), std::make_pair(20L, 119L));
    // A reversed data range is refused as well.
    strip->setMinMaxValuePrivate(50, 10);
    EXPECT_EQ(std::make_pair(strip->minValue(), strip->maxValue()), std::make_pair(0L, 199L));
    // A valid window takes the value along, silently.
    strip->setMinMaxBoundPrivate(100, 150);
    // The value was 40, before the new window, so it moves to the window's first frame.
    EXPECT_EQ(strip->value(), 100);
    EXPECT_EQ(bounds.count() + values.count(), 0);
}

TEST_F(PixelSliderTest, DataRangeKeepsAWindowInsideItAndOtherwiseBecomesTheWindow)
{
    fill(200, 20, 119);
    strip->setValuePrivate(110);
    QSignalSpy bounds(strip.get(), &PixelSlider::minMaxBoundChanged);
    QSignalSpy values(strip.get(), &PixelSlider::valueChanged);
    QSignalSpy ranges(strip.get(), &PixelSlider::minMaxValueChanged);

    strip->setMinMaxValue(10, 150);  // the window still lies inside
    EXPECT_EQ(ranges.count(), 1);
    EXPECT_EQ(bounds.count(), 0);
    EXPECT_EQ(std::make_pair(strip->minBound(), strip->maxBound()), std::make_pair(20L, 119L));

    // The window 20..119 reaches past 30..80 on both sides. The value 110 is brought down to 80,
    // and both changes are signalled.
    strip->setMinMaxValue(30, 80);  // it does not: the window is the range, the value clamped
    EXPECT_EQ(std::make_pair(strip->minBound(), strip->maxBound()), std::make_pair(30L, 80L));
    EXPECT_EQ(strip->value(), 80);
    ASSERT_EQ(bounds.count(), 1);
    EXPECT_EQ(args(bounds[0]), (std::vector<long>{30, 80}));
    ASSERT_EQ(values.count(), 1);
    EXPECT_EQ(values[0][0].toLongLong(), 80);

    strip->setMinMaxValue(30, 80);  // unchanged
    // Two signals in all: one for 10..150 and one for 30..80. Setting the same range again adds
    // none.
    EXPECT_EQ(ranges.count(), 2);
    strip->setMinMaxValuePrivate(0, 50);  // silent form
    // The window 30..80 does not fit into 0..50 and is replaced by it, which takes the value from
    // 80 to 50.
    EXPECT_EQ(std::make_pair(strip->minBound(), strip->maxBound()), std::make_pair(0L, 50L));
    EXPECT_EQ(strip->value(), 50);
    EXPECT_EQ(ranges.count(), 2);
    EXPECT_EQ(bounds.count(), 1);
}

TEST_F(PixelSliderTest, LeftButtonMovesTheValue)
{
    fill(100, 0, 99);
    QSignalSpy values(strip.get(), &PixelSlider::valueChanged);
    QTest::mousePress(strip.get(), Qt::LeftButton, Qt::NoModifier, QPoint(41, 5));
    // Four pixels per frame: 41 / 4 gives frame 10, and 83 / 4 below gives frame 20.
    EXPECT_EQ(strip->value(), 10);
    move(Qt::LeftButton, QPoint(83, 5));
    EXPECT_EQ(strip->value(), 20);
    // Pixel 400 is the first one past the right edge. frameAt would hold it to frame 99, but a
    // drag leaves the value alone there.
    move(Qt::LeftButton, QPoint(400, 5));  // off the strip: ignored
    EXPECT_EQ(strip->value(), 20);
    QTest::mouseRelease(strip.get(), Qt::LeftButton, Qt::NoModifier, QPoint(83, 5));
    // One signal for the press and one for the first move; the ignored move and the release add
    // none.
    ASSERT_EQ(values.count(), 2);
    EXPECT_EQ(values[1][0].toLongLong(), 20);
}

TEST_F(PixelSliderTest, RightClickSelectsOneFrameWithoutADrag)
{
    fill(100, 0, 99);
    // Set up before the click, because the menu opens in the course of rightDrag and has to be
    // answered there.
    rectest::StripMenu menu(rectest::StripMenu::Contact);
    QSignalSpy drags(strip.get(), &PixelSlider::valueChanged2);
    QSignalSpy contact(strip.get(), &PixelSlider::contactActionClicked);
    QSignalSpy hidden(strip.get(), &PixelSlider::menuAboutToHide);
    rightDrag(33, {});
    EXPECT_EQ(menu.opened, 1);
    EXPECT_EQ(drags.count(), 0);
    ASSERT_EQ(contact.count(), 1);
    // A single frame is reported as a selection whose two ends are equal.
    EXPECT_EQ(args(contact[0]), (std::vector<long>{33, 33}));
    ASSERT_EQ(hidden.count(), 1);
    EXPECT_EQ(args(hidden[0]), (std::vector<long>{33, 33}));
    EXPECT_FALSE(strip->isSelecting());
}

TEST_F(PixelSliderTest, ABackwardDragReportsItsEndsUnorderedAndTheMenuInOrder)
{
    struct Entry {
        int index;  // among the menu's actions (the separator is 3)
        // Connects the signal the entry should emit to a slot that stores its arguments, and
        // returns the connection so that the loop can end it.
        std::function<QMetaObject::Connection(std::vector<long>&)> watch;
        std::vector<long> expected;
    };
    // Builds the watcher for the signals that carry a first and a last frame. The slot keeps a
    // reference to `got`, so the connection must not outlive that vector.
    auto both = [this](void (PixelSlider::*signal)(long, long)) {
        return [this, signal](std::vector<long>& got) {
            return QObject::connect(strip.get(), signal, [&got](long b, long e) { got = {b, e}; });
        };
    };
    const Entry entries[] = {
        {0, both(&PixelSlider::contactActionClicked), {12, 20}},
        {1, both(&PixelSlider::uncontactActionClicked), {12, 20}},
        {2, both(&PixelSlider::defaultActionClicked), {12, 20}},
        {4, both(&PixelSlider::recalcSelectedActionClicked), {12, 20}},
        // The end of the selection, not the play head.
        {5,
            [this](std::vector<long>& got) {
                return QObject::connect(
                    strip.get(), &PixelSlider::recalcCurrentToEndActionClicked, [&got](long c) { got = {c}; });
            },
            {12}},
        {6,
            [this](std::vector<long>& got) {
                // This signal has no arguments, so -1 marks its arrival; an empty vector means
                // that it never came.
                return QObject::connect(strip.get(), &PixelSlider::recalcAllActionClicked, [&got] { got = {-1}; });
            },
            {-1}},
    };
    fill(100, 0, 99);
    strip->setValuePrivate(70);
    for (const Entry& e : entries) {
        rectest::StripMenu menu(e.index);
        std::vector<long> got;
        const QMetaObject::Connection c = e.watch(got);
        QSignalSpy drags(strip.get(), &PixelSlider::valueChanged2);
        QSignalSpy hidden(strip.get(), &PixelSlider::menuAboutToHide);
        // Pressed on 20, then over 16 twice and 12. The drag signals are (20, 16) and (20, 12):
        // the pressed frame stays first, even though it is the later one.
        rightDrag(20, {16, 16, 12});
        // The slot refers to `got`, which ends with this round.
        QObject::disconnect(c);
        // The menu's signals put the ends in order, 12 before 20, while valueChanged2 and
        // menuAboutToHide give them as dragged.
        EXPECT_EQ(got, e.expected) << "entry " << e.index;
        ASSERT_EQ(drags.count(), 2) << "entry " << e.index;  // the repeated frame adds nothing
        EXPECT_EQ(args(drags[1]), (std::vector<long>{20, 12}));
        ASSERT_EQ(hidden.count(), 1);
        EXPECT_EQ(args(hidden[0]), (std::vector<long>{20, 12}));
        // The value has followed the drag to its last frame; in the first round it started at 70.
        EXPECT_EQ(strip->value(), 12);
    }
}

TEST_F(PixelSliderTest, SmoothingReplacesTheMenuByAWarning)
{
    fill(100, 0, 99);
    // Called without an argument, this switches smoothing on.
    strip->setSmoothFactorEnabled();
    rectest::StripMenu menu(rectest::StripMenu::Contact);
    PromptResponder prompts;
    // Registered before the drag, since the warning comes up while rightDrag runs and needs its
    // answer then.
    prompts.expectMessage(kSmoothWarning, QMessageBox::Ok);
    QSignalSpy hidden(strip.get(), &PixelSlider::menuAboutToHide);
    QSignalSpy contact(strip.get(), &PixelSlider::contactActionClicked);
    rightDrag(10, {14});
    prompts.verify();
    ASSERT_EQ(prompts.shown().size(), 1);
    EXPECT_EQ(prompts.shown()[0].title, QStringLiteral("Warning"));
    EXPECT_EQ(prompts.shown()[0].icon, QMessageBox::Warning);
    EXPECT_EQ(menu.opened, 0);
    EXPECT_EQ(hidden.count() + contact.count(), 0);
    // The selection has to end here too, although no menu was shown to close it.
    EXPECT_FALSE(strip->isSelecting());
}

TEST_F(PixelSliderTest, UnusedOrLockedStripsAreFlatAndDeaf)
{
    // Locking comes second because fill marks the strip as used again but never makes it editable
    // again.
    const std::function<void()> states[] = {
        [this] { strip->setUsed(false); },
        [this] { strip->setEditable(false); },
    };
    for (const auto& state : states) {
        // Contact on every frame, so a strip that still drew its columns would show the contact
        // colour, not the flat one.
        fill(100, 0, 99, [](int) { return true; });
        state();
        const QImage image = grab();
        // Column 2 is where the marker of frame 0 would be, so this also shows that no marker is
        // drawn.
        for (int x : {0, 2, 150, 399})
            EXPECT_EQ(QColor(image.pixel(x, 10)), strip->unusableColour()) << x;
        rectest::StripMenu menu;
        QSignalSpy values(strip.get(), &PixelSlider::valueChanged);
        QTest::mousePress(strip.get(), Qt::LeftButton, Qt::NoModifier, QPoint(200, 5));
        QTest::mouseRelease(strip.get(), Qt::LeftButton, Qt::NoModifier, QPoint(200, 5));
        rightDrag(30, {40});
        EXPECT_EQ(values.count(), 0);
        EXPECT_EQ(menu.opened, 0);
        // The left press on pixel 200 would have set frame 50, and the right drag would have ended
        // on 40.
        EXPECT_EQ(strip->value(), 0);
    }
}

TEST_F(PixelSliderTest, ClearingRestoresTheFreshStrip)
{
    // This and the next three calls move the ranges, the value and the flags away from their
    // defaults, so that clearing has something to undo.
    fill(500, 100, 199, [](int f) { return f % 2; });
    strip->setValuePrivate(150);
    strip->setEditable(false);
    strip->setSmoothFactorEnabled(true);
    strip->clearPixmap();
    EXPECT_FALSE(strip->isUsed());
    EXPECT_TRUE(strip->isEditable());
    EXPECT_FALSE(strip->isSmoothFactorEnabled());
    EXPECT_FALSE(strip->isSelecting());
    EXPECT_TRUE(strip->frameInfo().isEmpty());
    // Both ranges go back to the 0..99 of a new strip, not to an empty range, although no frames
    // are left.
    EXPECT_EQ(std::make_pair(strip->minValue(), strip->maxValue()), std::make_pair(0L, 99L));
    EXPECT_EQ(std::make_pair(strip->minBound(), strip->maxBound()), std::make_pair(0L, 99L));
    EXPECT_EQ(strip->value(), 0);
    EXPECT_EQ(std::make_pair(strip->selectionAnchor(), strip->selectionEnd()), std::make_pair(0L, 0L));
}

TEST_F(PixelSliderTest, ColumnsShowContactUncontactAndTheMarker)
{
    // Frames 0..99 on 400 pixels, in contact on every third frame; the marker on frame 50.
    fill(100, 0, 99, [](int f) { return f % 3 == 0; });
    strip->setValuePrivate(50);
    const QImage image = grab();
    // Frames 49 and 51 are the neighbours of the marker, which covers the columns 201 to 203.
    for (int f : {0, 1, 2, 3, 49, 51, 99}) {
        const QColor want = f % 3 == 0 ? strip->contactColour() : strip->uncontactColour();
        // The first and the last column of each frame. Column 199 of frame 49 and column 204 of
        // frame 51 lie right beside the marker's band and must keep their own colours.
        for (int dx : {0, 3})
            EXPECT_EQ(QColor(image.pixel(f * 4 + dx, 10)), want) << "frame " << f << " +" << dx;
    }
    EXPECT_EQ(QColor(image.pixel(strip->markerX(50), 10)), strip->markerColour());
    // The lowest row, to show that the marker reaches the bottom of the strip.
    EXPECT_EQ(QColor(image.pixel(strip->markerX(50), 19)), strip->markerColour());
}

TEST_F(PixelSliderTest, DataShorterThanTheWindowDrawsTheRestAsUncontact)
{
    // Set directly and not through fill, which would shrink the data range to 0..29 and leave no
    // frames without data.
    strip->setPixmap(framesOf(30, [](int) { return true; }));  // the data range stays 0..99
    strip->setUsed(true);
    // Puts the marker on the columns 397 to 399, clear of the pixels read below, the rightmost of
    // which is 98 * 4 + 1 = 393.
    strip->setValuePrivate(99);
    const QImage image = grab();
    EXPECT_EQ(QColor(image.pixel(10 * 4 + 1, 10)), strip->contactColour());
    // Frame 30 is the first one past the data, which ends at frame 29.
    for (int f : {30, 60, 98})
        EXPECT_EQ(QColor(image.pixel(f * 4 + 1, 10)), strip->uncontactColour()) << f;
}

}  // namespace
