// The full-screen hint with a shortened hide interval: the order of events, never their
// durations.
#include "app/shell/dialogs/floatlabel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPointer>
#include <QThread>
#include <QTimerEvent>
#include <QTranslator>
#include <QWidget>

namespace {

// Runs events until the condition holds. The timeout is only a ceiling for a failing test, so slow
// machines just wait longer; false means it ran out.
bool waitFor(const std::function<bool()>& done, int timeoutMs = 20000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

// Records the key presses that reach the main window.
class KeySink : public QWidget
{
public:
    QList<QPair<int, QString>> keys;

protected:
    void keyPressEvent(QKeyEvent* e) override { keys.append({e->key(), e->text()}); }
};

// A translation that gives a longer hint text.
class LongerHint : public QTranslator
{
public:
    QString translate(const char* context, const char* source, const char*, int) const override
    {
        // One "ESC" in the source becomes four, which makes the text wider. For other contexts the
        // null string makes Qt fall back to the source text.
        if (QLatin1String(context) == QLatin1String("FloatLabel"))
            return QString::fromLatin1(source).replace(QLatin1String("ESC"), QLatin1String("ESC ESC ESC ESC"));
        return QString();
    }
    // A translator without a loaded file counts as empty, and Qt sends no LanguageChange event
    // when an empty one is installed.
    bool isEmpty() const override { return false; }
};

class FloatLabelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The interval is static, so TearDown sets the default again for whatever runs next.
        FloatLabel::setHideInterval(40);
        parent.resize(800, 600);
        parent.show();
    }
    void TearDown() override { FloatLabel::setHideInterval(FloatLabel::kHideIntervalMs); }
    KeySink parent;
};

TEST_F(FloatLabelTest, HidesWhenItsTimerFiresAndEveryShowingStartsAfresh)
{
    auto* hint = new FloatLabel(&parent);
    EXPECT_TRUE(hint->windowFlags() & Qt::Tool);
    EXPECT_TRUE(hint->windowFlags() & Qt::FramelessWindowHint);
    hint->show();
    const int first = hint->hideTimerId();
    ASSERT_NE(first, 0);
    hint->hide();
    EXPECT_EQ(hint->hideTimerId(), 0);
    hint->show();
    const int second = hint->hideTimerId();
    ASSERT_NE(second, 0);
    // An event of the earlier timer does nothing.
    QTimerEvent stale(first == second ? second + 1 : first);
    // Timer ids can be reused. If both showings got 5, the event carries 6, otherwise it carries
    // the first id; in both cases it doesn't name the running timer and the hint must stay
    // visible.
    QCoreApplication::sendEvent(hint, &stale);
    EXPECT_TRUE(hint->isVisible());
    ASSERT_TRUE(waitFor([&] { return !hint->isVisible(); }));
    EXPECT_EQ(hint->hideTimerId(), 0);
    delete hint;
}

TEST_F(FloatLabelTest, KeyPressesGoOnToTheParent)
{
    FloatLabel hint(&parent);
    // The hint lives on the stack, so closing it must not delete it.
    hint.setAttribute(Qt::WA_DeleteOnClose, false);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(&hint, &escape);
    // The parent gets a press with the same key but the text "postedevent", where the one sent
    // here has no text. Events are run until it arrives.
    ASSERT_TRUE(waitFor([&] { return !parent.keys.isEmpty(); }));
    EXPECT_EQ(parent.keys.at(0).first, int(Qt::Key_Escape));
    EXPECT_EQ(parent.keys.at(0).second, QStringLiteral("postedevent"));
}

TEST_F(FloatLabelTest, LanguageChangeGivesTheNewTextAtItsNewSize)
{
    FloatLabel hint(&parent);
    hint.setAttribute(Qt::WA_DeleteOnClose, false);
    hint.show();
    const int before = hint.width();
    // The hint is a window of its own, so its position is on the screen and the parent's origin
    // has to be subtracted. A hint 200 wide over a parent of 800 would stand at 300.
    EXPECT_EQ(hint.x() - parent.mapToGlobal(QPoint(0, 0)).x(), (parent.width() - hint.width()) / 2);
    EXPECT_EQ(hint.y() - parent.mapToGlobal(QPoint(0, 0)).y(), 150);
    LongerHint longer;
    QCoreApplication::installTranslator(&longer);
    hint.retranslateUi();
    // Removed before the checks: the text set by retranslateUi() must stay, and the translator is
    // a local object.
    QCoreApplication::removeTranslator(&longer);
    EXPECT_TRUE(hint.text().contains(QStringLiteral("ESC ESC")));
    EXPECT_GT(hint.width(), before);
    EXPECT_EQ(hint.size(), hint.sizeHint());
}

// The window reaches its full-screen size only after the hint showed.
TEST_F(FloatLabelTest, StaysCentredNearTheTopWhileTheParentResizesAndMoves)
{
    FloatLabel hint(&parent);
    hint.setAttribute(Qt::WA_DeleteOnClose, false);
    // Overrides the 40 ms of SetUp, so that the hint doesn't hide while its position is awaited.
    FloatLabel::setHideInterval(FloatLabel::kHideIntervalMs);
    hint.show();
    parent.setGeometry(parent.x() + 30, parent.y() + 20, 1100, 700);
    // Polled against the parent's current width and origin, not the numbers requested above, as a
    // window system may apply the geometry late or change it.
    ASSERT_TRUE(waitFor([&] {
        const QPoint origin = parent.mapToGlobal(QPoint(0, 0));
        return hint.x() - origin.x() == (parent.width() - hint.width()) / 2 && hint.y() - origin.y() == 150;
    })) << "hint at "
        << hint.x() << "," << hint.y() << "; parent " << parent.width();
}

TEST_F(FloatLabelTest, ClosingDeletesIt)
{
    QPointer<FloatLabel> hint = new FloatLabel(&parent);
    hint->show();
    hint->close();
    ASSERT_TRUE(waitFor([&] {
        // Without a running event loop, processEvents() leaves deferred deletions pending, so they
        // are sent by hand. The QPointer turns null once the object is gone.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return hint.isNull();
    }));
}

}  // namespace
