// The wheel over a scrolled panel scrolls the panel: combo boxes, sliders and spin boxes in
// it change their values by the wheel only while they have the focus.
#include "app/shell/widgets/wheelguard.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>

#include <functional>

namespace {

// A wheel notch down over the middle of `w`, delivered as the window system delivers it.
void wheelDown(QWidget* w)
{
    const QPoint at = w->rect().center();
    QWheelEvent ev(
        at, w->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&ev);
    QApplication::sendEvent(w, &ev);
}

// The test program's application, made before any widget of a fixture.
struct WithApplication {
    WithApplication()
    {
        static int argc = 1;
        static char name[] = "app_widgets_test";
        static char* argv[] = {name, nullptr};
        if (!qApp)
            new QApplication(argc, argv);
    }
};

class WheelGuardTest : public ::testing::Test, private WithApplication
{
protected:
    void SetUp() override
    {
        qApp->installEventFilter(&guard);
        auto* content = new QWidget;
        auto* box = new QVBoxLayout(content);
        combo = new QComboBox(content);
        combo->addItems({"Off", "On-entire", "On-part"});
        slider = new QSlider(Qt::Horizontal, content);
        slider->setRange(0, 100);
        slider->setValue(50);
        spin = new QSpinBox(content);
        spin->setRange(0, 100);
        spin->setValue(50);
        box->addWidget(combo);
        box->addWidget(slider);
        box->addWidget(spin);
        box->addSpacing(3000);  // taller than the view: the panel scrolls
        area.setWidget(content);
        area.setWidgetResizable(true);
        area.resize(300, 200);
        area.show();
        QApplication::setActiveWindow(&area);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
    }
    void TearDown() override { qApp->removeEventFilter(&guard); }

    WheelGuard guard;
    QScrollArea area;
    QComboBox* combo = nullptr;
    QSlider* slider = nullptr;
    QSpinBox* spin = nullptr;
};

TEST_F(WheelGuardTest, WithoutFocusTheWheelScrollsThePanelAndWithFocusItTurnsTheValue)
{
    const struct {
        const char* name;
        QWidget* widget;
        std::function<int()> value;
    } controls[] = {
        {"combo box", combo, [this] { return combo->currentIndex(); }},
        {"slider", slider, [this] { return slider->value(); }},
        {"spin box", spin, [this] { return spin->value(); }},
    };
    QScrollBar* bar = area.verticalScrollBar();
    for (const auto& c : controls) {
        QWidget* w = c.widget;
        EXPECT_EQ(w->focusPolicy() & Qt::WheelFocus, Qt::StrongFocus) << c.name;  // the wheel gives no focus
        area.setFocus();
        bar->setValue(0);
        const int before = c.value();
        wheelDown(w);
        EXPECT_EQ(c.value(), before) << c.name;
        EXPECT_GT(bar->value(), 0) << c.name << ": the panel scrolled";
        EXPECT_FALSE(w->hasFocus()) << c.name;

        w->setFocus();
        bar->setValue(0);
        wheelDown(w);
        EXPECT_NE(c.value(), before) << c.name << ": with the focus the wheel turns it";
    }
}

TEST_F(WheelGuardTest, ControlsOutsideAScrollAreaAreLeftAlone)
{
    QComboBox loose;
    loose.addItems({"a", "b"});
    EXPECT_FALSE(WheelGuard::guards(&loose));
    EXPECT_TRUE(WheelGuard::guards(combo));
    EXPECT_FALSE(WheelGuard::guards(area.verticalScrollBar()));
}

}  // namespace
