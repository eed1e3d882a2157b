/*
 * Drives the shell's custom widgets with synthetic events and checks their state, signals and
 * painted pixels. Mouse, hover and focus events are sent straight to a widget and handled before
 * the call returns, so a check can follow on the next line without an event loop. The fixture
 * makes sure that a shared QApplication exists before the first widget is built. Signals are
 * counted or put in order by spies and lambdas, and grab() forces painting. Because the
 * application object is shared, a test that changes it has to restore it.
 */
#include "app/shell/widgets/docktitlewidget.h"
#include "app/shell/widgets/foldwidget.h"
#include "app/shell/widgets/pixelruler.h"
#include "app/shell/widgets/qkeysequenceeditex.h"
#include "app/shell/widgets/qlabelex.h"
#include "app/shell/widgets/qwidgetex.h"
#include "app/shell/widgets/qwtrangeslider.h"
#include "app/shell/widgets/ytdockwidget.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHoverEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTreeWidget>

#include <limits>

namespace {

// QApplication keeps references to argc and argv for as long as it lives, so they are static. The
// object is not deleted here, and an application that already exists is reused, since Qt allows
// only one.
void ensureApp()
{
    static int argc = 1;
    static char name[] = "app_widgets_test";
    static char* argv[] = {name, nullptr};
    if (!qApp)
        new QApplication(argc, argv);
}

// button is what caused the event and buttons what is held down afterwards. The global position is
// worked out at the moment of sending, so it stays right after a drag has moved the window.
void sendMouse(QWidget* w, QEvent::Type type, QPoint pos, Qt::MouseButton button = Qt::LeftButton,
               Qt::MouseButtons buttons = Qt::LeftButton)
{
    QMouseEvent ev(type, pos, w->mapToGlobal(pos), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &ev);
}

void press(QWidget* w, QPoint pos) { sendMouse(w, QEvent::MouseButtonPress, pos); }
// A move is caused by no button while the left one is held; a release is caused by the left button
// and leaves none held.
void move(QWidget* w, QPoint pos) { sendMouse(w, QEvent::MouseMove, pos, Qt::NoButton, Qt::LeftButton); }
void release(QWidget* w, QPoint pos) { sendMouse(w, QEvent::MouseButtonRelease, pos, Qt::LeftButton, Qt::NoButton); }
// Sends only the double-click event, without the press and release that precede it on a real
// desktop, so the signals counted come from the double click alone.
void doubleClick(QWidget* w, QPoint pos) { sendMouse(w, QEvent::MouseButtonDblClick, pos); }

class WidgetsTest : public ::testing::Test
{
protected:
    void SetUp() override { ensureApp(); }
};

// ---- PixelRuler ----

using PixelRulerTest = WidgetsTest;

TEST_F(PixelRulerTest, NewRulerAndResetWithoutSignals)
{
    PixelRuler ruler;
    ruler.resize(400, 28);
    EXPECT_EQ(ruler.lowerBound(), 0);
    EXPECT_EQ(ruler.upperBound(), 99);
    EXPECT_EQ(ruler.value(), 0);
    EXPECT_EQ(ruler.height(), 28);
    // Moves away from the defaults before the spies are attached, so that resetBounds has
    // something to undo and any signal counted is its own.
    ruler.setValuePrivate(40);
    ruler.setMinMaxBoundPrivate(20, 60);
    QSignalSpy values(&ruler, &PixelRuler::valueChanged);
    QSignalSpy bounds(&ruler, &PixelRuler::minMaxBoundChanged);
    ruler.resetBounds();
    EXPECT_EQ(ruler.lowerBound(), 0);
    EXPECT_EQ(ruler.upperBound(), 99);
    EXPECT_EQ(ruler.value(), 0);
    EXPECT_EQ(values.count(), 0);
    EXPECT_EQ(bounds.count(), 0);
}

TEST_F(PixelRulerTest, ValueAboveRangeMovesRangeAndEmitsBoth)
{
    PixelRuler ruler;
    ruler.resize(400, 28);
    QList<QString> order;
    QObject::connect(&ruler, &PixelRuler::minMaxBoundChanged, [&](int lo, int up) {
        order << QString("bounds %1 %2").arg(lo).arg(up);
    });
    QObject::connect(&ruler, &PixelRuler::valueChanged, [&](int v) { order << QString("value %1").arg(v); });
    // 150 lies above 0 to 99. The span of 99 is kept, so the lower bound becomes 150 - 99 = 51.
    // The bounds are announced before the value, so a listener that hears of the new value already
    // knows a range that contains it.
    ruler.setValue(150);
    EXPECT_EQ(ruler.lowerBound(), 51);
    EXPECT_EQ(ruler.upperBound(), 150);
    EXPECT_EQ(ruler.value(), 150);
    EXPECT_EQ(order, (QList<QString>{"bounds 51 150", "value 150"}));

    order.clear();
    ruler.setValue(10); // below: the range moves down keeping its span
    EXPECT_EQ(ruler.lowerBound(), 10);
    EXPECT_EQ(ruler.upperBound(), 109);
    EXPECT_EQ(order, (QList<QString>{"bounds 10 109", "value 10"}));

    order.clear();
    ruler.setValue(10);
    ruler.setValue(50); // inside: only the value
    EXPECT_EQ(order, (QList<QString>{"value 50"}));
}

TEST_F(PixelRulerTest, NewBoundsClampTheValue)
{
    PixelRuler ruler;
    ruler.resize(300, 28);
    ruler.setValuePrivate(80);
    QSignalSpy values(&ruler, &PixelRuler::valueChanged);
    QSignalSpy bounds(&ruler, &PixelRuler::minMaxBoundChanged);
    // The value 80 is cut to the new upper bound 50, which takes one signal for the bounds and one
    // for the value.
    ruler.setMinMaxBound(0, 50);
    EXPECT_EQ(ruler.value(), 50);
    EXPECT_EQ(bounds.count(), 1);
    ASSERT_EQ(values.count(), 1);
    EXPECT_EQ(values.at(0).at(0).toInt(), 50);
    ruler.setMinMaxBound(0, 50);
    EXPECT_EQ(bounds.count(), 1);
    // The private form clamps as well, 50 up to 60, but stays silent.
    ruler.setMinMaxBoundPrivate(60, 90);
    EXPECT_EQ(ruler.value(), 60);
    EXPECT_EQ(values.count(), 1);
}

TEST_F(PixelRulerTest, DragStopsAtUpperBoundAndPressLeftGivesLowerBound)
{
    PixelRuler ruler;
    ruler.resize(400, 28);
    ruler.show();
    // 100 values over 400 - 13 + 1 pixels; the scale starts 6 pixels in.
    EXPECT_DOUBLE_EQ(ruler.pixelsPerValue(), 388.0 / 100.0);
    QSignalSpy values(&ruler, &PixelRuler::valueChanged);
    press(&ruler, QPoint(200, 10));
    // 194 pixels into a scale of 388, so halfway along the 100 values.
    EXPECT_EQ(ruler.value(), int((200 - 6) / 3.88));
    // Still inside the widget, but (399 - 6) / 3.88 is about 101, so the result is cut to 99.
    move(&ruler, QPoint(399, 10));
    EXPECT_EQ(ruler.value(), 99);
    move(&ruler, QPoint(450, 10)); // beyond the widget: ignored
    EXPECT_EQ(ruler.value(), 99);
    release(&ruler, QPoint(450, 10));
    press(&ruler, QPoint(2, 10));
    EXPECT_EQ(ruler.value(), 0);
    EXPECT_EQ(values.count(), 3);
    // A press on the current value emits nothing.
    press(&ruler, QPoint(3, 10));
    EXPECT_EQ(values.count(), 3);
}

TEST_F(PixelRulerTest, ExtremeRangesDrawWithoutOverflow)
{
    PixelRuler ruler;
    ruler.resize(300, 28);
    ruler.show();
    // The distance between these bounds is 2^32 - 1, which an int cannot hold; grab() forces a
    // paint with them.
    ruler.setMinMaxBound(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    ruler.grab();
    ruler.resetBounds();
    // The range of 100 values has to end exactly at the largest int here, and further down to
    // start exactly at the smallest.
    ruler.setValue(std::numeric_limits<int>::max());
    EXPECT_EQ(ruler.upperBound(), std::numeric_limits<int>::max());
    EXPECT_EQ(ruler.lowerBound(), std::numeric_limits<int>::max() - 99);
    ruler.setValue(std::numeric_limits<int>::min());
    EXPECT_EQ(ruler.lowerBound(), std::numeric_limits<int>::min());
    ruler.grab();
}

TEST_F(PixelRulerTest, EmptyRulerDrawsNothing)
{
    for (QSize size : {QSize(0, 28), QSize(200, 0)}) {
        PixelRuler ruler;
        // resize() keeps within the minimum and maximum size, so both are opened up first;
        // otherwise the zero height might not take hold.
        ruler.setMinimumSize(0, 0);
        ruler.setMaximumHeight(QWIDGETSIZE_MAX);
        ruler.setMinimumHeight(0);
        ruler.resize(size);
        ruler.show();
        EXPECT_EQ(ruler.scalePicture(), nullptr);
        ruler.grab(); // paints without a scale
        press(&ruler, QPoint(5, 5));
    }
    PixelRuler ruler;
    ruler.resize(200, 28);
    ruler.show();
    ASSERT_NE(ruler.scalePicture(), nullptr);
    EXPECT_EQ(ruler.scalePicture()->width(), 200);
}

TEST_F(PixelRulerTest, WideRulerTicksEveryValue)
{
    PixelRuler ruler;
    ruler.setMinMaxBoundPrivate(0, 9);
    // The inverse of the scale formula: (412 - 13 + 1) / 10 values = 40 pixels each.
    ruler.resize(13 + 10 * 40 - 1, 28);
    ruler.show();
    // Ten values of 40 pixels: wider than a label, so each value gets its own tick.
    EXPECT_GE(ruler.pixelsPerValue(), ruler.labelWidth());
    const QImage img = ruler.grab().toImage();
    // Sampled 10 pixels right of the centre of value 3, which is clear of ticks that stand 40
    // pixels apart.
    const QColor background = img.pixelColor(int(ruler.valueCentre(3)) + 10, 4);
    for (int v = 0; v <= 9; ++v) {
        const int x = int(ruler.valueCentre(v));
        const bool tickAt = img.pixelColor(x, 3) != background || img.pixelColor(x + 1, 3) != background;
        EXPECT_TRUE(tickAt) << v;
    }
    EXPECT_EQ(ruler.sizeHint(), QSize(int(10 * ruler.labelWidth()), 28));
}

// ---- QLabelEx, QWidgetEx, qkeysequenceeditex ----

class PressCounter : public QWidget
{
public:
    int presses = 0;

protected:
    // Counts presses that reach the parent: QApplication hands a mouse press that a child ignores
    // to its parent, so the count shows whether the child let it through.
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

TEST_F(WidgetsTest, LabelExPassesClicksWidgetExSwallowsThem)
{
    PressCounter parent;
    auto* label = new QLabelEx(&parent);
    label->setText("title");
    auto* plain = new QWidgetEx(&parent);
    EXPECT_TRUE(label->testAttribute(Qt::WA_TranslucentBackground));
    press(label, QPoint(2, 2));
    EXPECT_EQ(parent.presses, 1);
    press(plain, QPoint(2, 2));
    EXPECT_EQ(parent.presses, 1);
}

TEST_F(WidgetsTest, KeySequenceEditorSelectsItsRow)
{
    QTreeWidget tree;
    auto* row = new QTreeWidgetItem(&tree, {"Open"});
    auto* other = new QTreeWidgetItem(&tree, {"Save"});
    auto* editor = new qkeysequenceeditex(QKeySequence("Ctrl+O"), &tree);
    ASSERT_NE(editor->lineEdit(), nullptr);
    EXPECT_TRUE(editor->lineEdit()->isReadOnly());
    EXPECT_EQ(editor->lineEdit()->focusPolicy(), Qt::ClickFocus);
    EXPECT_TRUE(editor->testAttribute(Qt::WA_Hover));

    // Without a row nothing happens.
    QFocusEvent in(QEvent::FocusIn);
    QApplication::sendEvent(editor, &in);
    EXPECT_FALSE(row->isSelected());

    editor->m_treeItem = row;
    QApplication::sendEvent(editor, &in);
    EXPECT_TRUE(row->isSelected());
    EXPECT_EQ(tree.currentItem(), row);
    EXPECT_FALSE(other->isSelected());

    editor->lineEdit()->selectAll();
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(editor, &out);
    EXPECT_FALSE(row->isSelected());
    EXPECT_FALSE(editor->lineEdit()->hasSelectedText());

    press(editor->lineEdit(), QPoint(2, 2));
    EXPECT_TRUE(row->isSelected());
}

TEST_F(WidgetsTest, FoldPanelFoldsToItsTitle)
{
    foldwidgetcontainer container;
    auto* inner = new QWidget(&container);
    inner->setFixedHeight(300);
    container.setInnerWidget(inner);
    auto* panel = new foldwidget(inner);
    auto* title = new foldwidgettitle;
    title->setFixedHeight(20);
    auto* content = new QWidget;
    content->setFixedHeight(100);
    // Title 20 plus content 100. This is the height that unfolding returns to.
    panel->setExpandedHeight(120);
    panel->setWidgets(title, content);
    container.addPanel(panel);
    QSignalSpy spy(panel, &foldwidget::sigVisibleChanged);
    panel->slotFlodButtonClicked();
    EXPECT_TRUE(panel->isFolded());
    EXPECT_EQ(panel->height(), 20);
    EXPECT_TRUE(content->isHidden());
    // The second argument is the change in height, 20 - 120 = -100. The inner widget shrinks by
    // the same amount, 300 to 200, and gets it back on unfolding.
    EXPECT_EQ(spy.at(0).at(1).toInt(), -100);
    EXPECT_EQ(inner->height(), 200);
    panel->slotFlodButtonClicked();
    EXPECT_FALSE(panel->isFolded());
    EXPECT_EQ(spy.at(1).at(1).toInt(), 100);
    EXPECT_EQ(inner->height(), 300);
}

// ---- YTDockWidget ----

using DockTest = WidgetsTest;

TEST_F(DockTest, FormHasItsObjectNamesAndSizes)
{
    YTDockWidget dock("Props");
    DockTitleWidget* title = dock.titleWidget();
    EXPECT_EQ(dock.titleBarWidget(), title);
    EXPECT_EQ(title->focusPolicy(), Qt::NoFocus);
    // The children are found by these exact object names, spelling included, so renaming one makes
    // the lookup return null.
    auto* icon = title->findChild<QLabelEx*>("lable_icon");
    auto* text = title->findChild<QLabelEx*>("lable_text");
    ASSERT_TRUE(icon && text);
    EXPECT_EQ(icon->minimumSize(), QSize(27, 12));
    EXPECT_EQ(icon->maximumSize(), QSize(27, 12));
    EXPECT_EQ(text->text(), "Props");
    EXPECT_EQ(dock.windowTitle(), "Props");
    for (const char* name : {"btn_float", "btn_close"}) {
        auto* button = title->findChild<QPushButton*>(name);
        ASSERT_NE(button, nullptr) << name;
        EXPECT_EQ(button->minimumSize(), QSize(16, 16));
        EXPECT_EQ(button->maximumSize(), QSize(16, 16));
        EXPECT_TRUE(button->text().isEmpty());
    }
    dock.setTitle("Contacts");
    EXPECT_EQ(text->text(), "Contacts");
    EXPECT_EQ(dock.windowTitle(), "Contacts");
}

// The application's style sheet keeps every polished widget until it is destroyed; a dock
// that hid its destruction from it was polished again, freed, at the next sheet.
TEST_F(DockTest, AStyleSheetSetAfterADockWentDoesNotTouchIt)
{
    const QString before = qApp->styleSheet();
    qApp->setStyleSheet(QStringLiteral("QDockWidget { color: #808080; }"));
    {
        QMainWindow window;
        auto* dock = new YTDockWidget("Gone", &window);
        window.addDockWidget(Qt::LeftDockWidgetArea, dock);
        window.show();
        QCoreApplication::processEvents();
        delete dock;
    }
    qApp->setStyleSheet(QStringLiteral("QDockWidget { color: #404040; }"));
    qApp->setStyleSheet(before);
    // There is no value to compare: the test passes by getting here without a crash.
    SUCCEED();
}

TEST_F(DockTest, EmptyIconPathHidesIconUntilSet)
{
    YTDockWidget dock("Play");
    // isHidden() reads the label's own flag, which works on a dock that is not shown; isVisible()
    // would be false with and without an icon.
    EXPECT_TRUE(dock.titleWidget()->iconLabel()->isHidden());
    dock.setIcon(":/pic/resources/pic/info.png");
    EXPECT_FALSE(dock.titleWidget()->iconLabel()->isHidden());
    EXPECT_EQ(dock.titleWidget()->iconLabel()->text(), "<img src=\":/pic/resources/pic/info.png\"/>");
    YTDockWidget withIcon("Play", ":/pic/resources/pic/info.png");
    EXPECT_FALSE(withIcon.titleWidget()->iconLabel()->isHidden());
}

TEST_F(DockTest, DoubleClickFloatsAndDocksAndFloatButtonFollows)
{
    QMainWindow window;
    window.setCentralWidget(new QWidget);
    auto* dock = new YTDockWidget("Play", &window);
    window.addDockWidget(Qt::LeftDockWidgetArea, dock);
    window.show();
    QPushButton* floatButton = dock->titleWidget()->floatButton();
    EXPECT_FALSE(floatButton->isHidden());

    doubleClick(dock->titleWidget(), QPoint(50, 10));
    EXPECT_TRUE(dock->isFloating());
    // The button is hidden while the dock floats, whichever way it came to float: here by double
    // click, below by the button itself.
    EXPECT_TRUE(floatButton->isHidden());
    doubleClick(dock->titleWidget(), QPoint(50, 10));
    EXPECT_FALSE(dock->isFloating());
    EXPECT_FALSE(floatButton->isHidden());

    floatButton->click();
    EXPECT_TRUE(dock->isFloating());
    EXPECT_TRUE(floatButton->isHidden());
    dock->setFloating(false);
    dock->titleWidget()->closeButton()->click();
    // Closing hides the dock and does not delete it, so the pointer can still be used.
    EXPECT_TRUE(dock->isHidden());
}

TEST_F(DockTest, FloatButtonFollowsARestoredLayout)
{
    QMainWindow window;
    window.setCentralWidget(new QWidget);
    auto* dock = new YTDockWidget("Play", &window);
    // saveState and restoreState identify docks by object name; without one the dock's place would
    // not be restored.
    dock->setObjectName("play");
    dock->setWidget(new QLabel("content"));
    window.addDockWidget(Qt::LeftDockWidgetArea, dock);
    window.show();
    dock->setFloating(true);
    const QByteArray floating = window.saveState();
    dock->setFloating(false);
    const QByteArray docked = window.saveState();
    ASSERT_FALSE(dock->titleWidget()->floatButton()->isHidden());

    // The layout is restored with no click on the title, so the button has to follow the dock's
    // floating state rather than the user's actions.
    ASSERT_TRUE(window.restoreState(floating));
    EXPECT_TRUE(dock->isFloating());
    EXPECT_TRUE(dock->titleWidget()->floatButton()->isHidden());
    ASSERT_TRUE(window.restoreState(docked));
    EXPECT_FALSE(dock->isFloating());
    EXPECT_FALSE(dock->titleWidget()->floatButton()->isHidden());
}

TEST_F(DockTest, FloatingFrameLightsUpWhileHovered)
{
    QMainWindow window;
    auto* dock = new YTDockWidget("Play", &window);
    dock->setWidget(new QLabel("content"));
    window.addDockWidget(Qt::LeftDockWidgetArea, dock);
    window.show();

    QImage docked = dock->grab().toImage();
    EXPECT_NE(docked.pixelColor(0, 0), QColor(80, 87, 97));

    dock->setFloating(true);
    dock->resize(200, 120);
    QImage img = dock->grab().toImage();
    // The points lie on the outer pixel ring and on the one inside it, at corners and at the right
    // and bottom edges of a 200 by 120 dock, so the frame has to be two pixels wide.
    for (QPoint p : {QPoint(0, 0), QPoint(1, 1), QPoint(199, 60), QPoint(100, 119), QPoint(198, 118)})
        EXPECT_EQ(img.pixelColor(p), QColor(80, 87, 97)) << p.x() << "," << p.y();

    QHoverEvent enter(QEvent::HoverEnter, QPointF(10, 10), QPointF(-1, -1));
    // The hover goes to the title bar, yet the checks look at the frame around the whole dock: its
    // colour depends on the hover state of the title.
    QApplication::sendEvent(dock->titleWidget(), &enter);
    EXPECT_TRUE(dock->titleWidget()->isHovered());
    img = dock->grab().toImage();
    EXPECT_EQ(img.pixelColor(0, 0), QColor(49, 120, 200));
    EXPECT_EQ(img.pixelColor(1, 1), QColor(49, 120, 200));

    QHoverEvent leave(QEvent::HoverLeave, QPointF(-1, -1), QPointF(10, 10));
    QApplication::sendEvent(dock->titleWidget(), &leave);
    EXPECT_FALSE(dock->titleWidget()->isHovered());
    EXPECT_EQ(dock->grab().toImage().pixelColor(0, 0), QColor(80, 87, 97));
}

TEST_F(DockTest, TitleBarDragMovesFloatingDockAndCloseButtonNeverDrags)
{
    QMainWindow window;
    auto* dock = new YTDockWidget("Play", &window);
    window.addDockWidget(Qt::LeftDockWidgetArea, dock);
    window.show();
    dock->setFloating(true);
    dock->move(100, 100);
    const QPoint start = dock->pos();
    DockTitleWidget* title = dock->titleWidget();
    press(title, QPoint(40, 10));
    EXPECT_EQ(title->pressPosition(), QPoint(40, 10));
    // The dock moves by the distance from the press point: (70, 25) - (40, 10) = (30, 15).
    move(title, QPoint(70, 25));
    EXPECT_EQ(dock->pos(), start + QPoint(30, 15));

    // Moves over the close button are consumed there.
    const QPoint before = dock->pos();
    // The left button still counts as held and the drag has not ended, so if the button passed
    // this move on to the title bar, the dock would jump.
    move(title->closeButton(), QPoint(2, 2));
    EXPECT_EQ(dock->pos(), before);
    release(title, QPoint(70, 25));
    EXPECT_EQ(dock->pos(), before);
    // Without the left button nothing moves.
    sendMouse(title, QEvent::MouseMove, QPoint(90, 25), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(dock->pos(), before);
}

TEST_F(DockTest, DockDroppedOntoTabGroupLandsBehindItsFirstDock)
{
    QMainWindow window;
    window.setCentralWidget(new QWidget);
    auto* a = new YTDockWidget("A", &window);
    auto* b = new YTDockWidget("B", &window);
    auto* c = new YTDockWidget("C", &window);
    for (auto* d : {a, b, c})
        d->setWidget(new QLabel(d->windowTitle()));
    window.addDockWidget(Qt::LeftDockWidgetArea, a);
    window.addDockWidget(Qt::LeftDockWidgetArea, b);
    window.addDockWidget(Qt::RightDockWidgetArea, c);
    window.tabifyDockWidget(a, b);
    window.show();
    // The drop: c joins the group behind b, then reports its new location.
    window.tabifyDockWidget(b, c);
    // The signal is emitted by hand in place of a real mouse drop. Pending events are then
    // processed, so that any regrouping is done and the tab bars are up to date when they are
    // read.
    emit c->dockLocationChanged(Qt::LeftDockWidgetArea);
    QApplication::processEvents();

    QStringList order;
    for (QTabBar* bar : window.findChildren<QTabBar*>()) {
        QStringList texts;
        for (int i = 0; i < bar->count(); ++i)
            texts << bar->tabText(i);
        // A main window can keep tab bars that are not in use, so only a visible one counts.
        if (bar->isVisible())
            order = texts;
    }
    // One group of three tabs led by its first dock; re-tabifying never duplicates.
    ASSERT_EQ(order.size(), 3);
    EXPECT_EQ(order.first(), "A");
    EXPECT_EQ(order.count("C"), 1);
    const QList<QDockWidget*> group = window.tabifiedDockWidgets(c);
    // tabifiedDockWidgets leaves out the dock asked about, so three tabs give two.
    EXPECT_EQ(group.size(), 2);
    EXPECT_TRUE(group.contains(a) && group.contains(b));
    // A dock alone in its area has no group: the location change leaves it alone.
    auto* d = new YTDockWidget("D", &window);
    window.addDockWidget(Qt::RightDockWidgetArea, d);
    emit d->dockLocationChanged(Qt::RightDockWidgetArea);
    EXPECT_TRUE(window.tabifiedDockWidgets(d).isEmpty());
}

// ---- QwtRangeSlider ----

class RangeSliderTest : public WidgetsTest
{
protected:
    void SetUp() override
    {
        WidgetsTest::SetUp();
        slider = std::make_unique<QwtRangeSlider>();
        slider->setOrientation(Qt::Horizontal);
        slider->setScalePosition(QwtRangeSlider::NoScale);
        // 456 pixels leave the band's ends 400 pixels of travel: the values checked below fit low
        // = left / 400 and high = (right - 56) / 400, in percent.
        slider->resize(456, 30);
        slider->show();
    }
    // Drags from one point to another and releases.
    void drag(QPoint from, QPoint to)
    {
        press(slider.get(), from);
        move(slider.get(), to);
        release(slider.get(), to);
    }
    std::unique_ptr<QwtRangeSlider> slider;
};

TEST_F(RangeSliderTest, FullBandAndDoubleClickToggle)
{
    // QRect takes inclusive corners, so right() is 456, one beyond the last pixel column 455, and
    // width() is 457.
    EXPECT_EQ(slider->bandRect(), QRect(QPoint(0, 0), QPoint(456, 29)));
    EXPECT_EQ(slider->lowValue(), 0);
    EXPECT_EQ(slider->highValue(), 100);
    QSignalSpy spy(slider.get(), &QwtRangeSlider::rangechanged);
    // The band is already full and there is no earlier one to return to, yet the signal is sent.
    doubleClick(slider.get(), QPoint(200, 15));
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0), (QList<QVariant>{0, 100}));

    drag(QPoint(10, 15), QPoint(110, 15)); // left end to 100 of 400 pixels: 25 %
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy.at(1), (QList<QVariant>{25, 100}));
    // The first double click widens to the full range and the band before it is remembered; the
    // next brings it back.
    doubleClick(slider.get(), QPoint(300, 15));
    EXPECT_EQ(spy.at(2), (QList<QVariant>{0, 100}));
    doubleClick(slider.get(), QPoint(300, 15));
    EXPECT_EQ(spy.at(3), (QList<QVariant>{25, 100}));
}

TEST_F(RangeSliderTest, LeftEndDragKeepsMinimumWidth)
{
    QSignalSpy spy(slider.get(), &QwtRangeSlider::rangechanged);
    press(slider.get(), QPoint(10, 15));
    // The end moves by the distance dragged, 210 - 10 = 200 pixels, and does not jump to the
    // pointer.
    move(slider.get(), QPoint(210, 15));
    EXPECT_EQ(slider->bandRect().left(), 200);
    EXPECT_EQ(slider->bandRect().right(), 456);
    // The left end would go to 440, 16 pixels from the right one, so it stops at the minimum width
    // instead.
    move(slider.get(), QPoint(450, 15));
    release(slider.get(), QPoint(450, 15));
    const QRect band = slider->bandRect();
    EXPECT_EQ(band.right(), 456);
    EXPECT_EQ(band.right() - band.left(), QwtRangeSlider::minimumBandWidth());
    // Both ends report 100; equal values report high = low + 1.
    EXPECT_EQ(spy.last(), (QList<QVariant>{100, 101}));
}

TEST_F(RangeSliderTest, RightEndAndMiddleDrags)
{
    drag(QPoint(450, 15), QPoint(250, 15)); // right end 456 -> 256
    EXPECT_EQ(slider->bandRect().left(), 0);
    EXPECT_EQ(slider->bandRect().right(), 256);
    EXPECT_EQ(slider->highValue(), 50);
    // The press is in the middle of the band, away from both ends, so the band moves as a whole: 0
    // to 100 and 256 to 356.
    drag(QPoint(128, 15), QPoint(228, 15)); // whole band 100 to the right
    EXPECT_EQ(slider->bandRect().left(), 100);
    EXPECT_EQ(slider->bandRect().right(), 356);
    EXPECT_EQ(slider->lowValue(), 25);
    EXPECT_EQ(slider->highValue(), 75);

    // Past the left end: the band stops there and keeps its width.
    QSignalSpy spy(slider.get(), &QwtRangeSlider::rangechanged);
    // Moving by -200 would put the left end at -100.
    drag(QPoint(228, 15), QPoint(28, 15));
    EXPECT_EQ(slider->bandRect().left(), 0);
    EXPECT_NEAR(slider->bandRect().width(), 257, 1);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toInt(), 0);
}

TEST_F(RangeSliderTest, ClickOutsideBandChangesNothing)
{
    // The band now runs from 100 to 456, so a press at 50 misses it.
    drag(QPoint(10, 15), QPoint(110, 15));
    const double low = slider->lowFraction();
    QSignalSpy spy(slider.get(), &QwtRangeSlider::rangechanged);
    QSignalSpy pressed(slider.get(), &QwtAbstractSlider::sliderPressed);
    press(slider.get(), QPoint(50, 15));
    release(slider.get(), QPoint(50, 15));
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(pressed.count(), 0);
    EXPECT_DOUBLE_EQ(slider->lowFraction(), low);
    press(slider.get(), QPoint(300, 15)); // inside the band
    EXPECT_EQ(pressed.count(), 1);
    release(slider.get(), QPoint(300, 15));
}

TEST_F(RangeSliderTest, ReadOnlyIgnoresPresses)
{
    slider->setReadOnly(true);
    QSignalSpy spy(slider.get(), &QwtRangeSlider::rangechanged);
    drag(QPoint(10, 15), QPoint(110, 15));
    EXPECT_EQ(spy.count(), 0);
}

TEST_F(RangeSliderTest, NarrowSliderReportsFullRangeAndIgnoresDrags)
{
    // With 56 pixels or fewer the travel, width - 56, is zero or negative, so positions cannot be
    // scaled by it; the full range is reported instead.
    for (int w : {56, 30, 0}) {
        slider->resize(w, 30);
        QSignalSpy spy(slider.get(), &QwtRangeSlider::rangechanged);
        drag(QPoint(5, 15), QPoint(25, 15));
        EXPECT_EQ(spy.count(), 0) << w;
        EXPECT_EQ(slider->lowValue(), 0);
        EXPECT_EQ(slider->highValue(), 100);
        slider->grab();
    }
}

TEST_F(RangeSliderTest, TroughPlacementFollowsScalePosition)
{
    const QRect contents = slider->contentsRect();
    // Without a scale the trough sits at the top; with TrailingScale it goes to the bottom edge.
    EXPECT_EQ(slider->sliderRect().top(), contents.top());
    EXPECT_EQ(slider->sliderRect().height(), 16 + 2 * 2);
    slider->setScalePosition(QwtRangeSlider::TrailingScale);
    slider->resize(456, 80);
    EXPECT_EQ(slider->sliderRect().bottom(), slider->contentsRect().bottom());
    slider->grab();
    // Writers ignore unchanged values and clamp negative ones.
    slider->setBorderWidth(-3);
    EXPECT_EQ(slider->borderWidth(), 0);
    slider->setSpacing(-1);
    EXPECT_EQ(slider->spacing(), 0);
}

TEST_F(RangeSliderTest, DefaultsOfANewSlider)
{
    // A slider of its own, since the fixture's has already been given another orientation and
    // scale position.
    QwtRangeSlider fresh;
    EXPECT_EQ(fresh.orientation(), Qt::Vertical);
    EXPECT_EQ(fresh.scalePosition(), QwtRangeSlider::TrailingScale);
    EXPECT_TRUE(fresh.hasTrough());
    EXPECT_FALSE(fresh.hasGroove());
    EXPECT_EQ(fresh.borderWidth(), 2);
    EXPECT_EQ(fresh.spacing(), 4);
    EXPECT_EQ(fresh.lowerBound(), 0.0);
    EXPECT_EQ(fresh.upperBound(), 100.0);
    EXPECT_EQ(fresh.sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    EXPECT_EQ(fresh.sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
    fresh.setOrientation(Qt::Horizontal);
    EXPECT_EQ(fresh.sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    EXPECT_GE(fresh.minimumSizeHint().width(), 84);
    fresh.setGroove(true);
    fresh.resize(300, 60);
    fresh.grab();
}

} // namespace
