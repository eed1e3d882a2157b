// The count-down confirmation: its answers, the count on the Cancel button and the
// "Don't show this again." box.
#include "app/recording/deletetipdialog.h"
#include "tests/app/recording/recording_env.h"

#include <QCheckBox>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

// The tick interval is static and shared by all dialogs. It is raised so far that no timer tick
// falls into a test, which leaves the count to explicit tick() calls, and it is put back
// afterwards so that later tests see the normal pace.
class CountDownTest : public ::testing::Test
{
protected:
    void SetUp() override { TimerDialog::setTickInterval(60000); }
    void TearDown() override { TimerDialog::setTickInterval(1000); }
};

TEST_F(CountDownTest, AnswersOfEveryWayOut)
{
    // Each row leaves the dialog in another way; only "confirm" may answer 1.
    const std::vector<std::pair<const char*, std::function<void(DeleteTipDialog&)>>> table = {
        {"confirm", [](DeleteTipDialog& d) { d.confirmButton()->click(); }},
        {"cancel", [](DeleteTipDialog& d) { d.cancelButton()->click(); }},
        {"close", [](DeleteTipDialog& d) { d.close(); }},
        {"escape",
         [](DeleteTipDialog& d) {
             // The event is sent straight to the dialog, so the test does not depend on which
             // widget has the focus.
             QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
             QCoreApplication::sendEvent(&d, &press);
         }},
    };
    for (const auto& [how, act] : table) {
        DeleteTipDialog dlg;
        // exec() blocks, so the action is queued beforehand and runs once the dialog's own event
        // loop starts. The dialog is the timer's context, which drops the call if the dialog is
        // gone. The init capture copies act, because a structured binding cannot be captured by
        // name in C++17.
        QTimer::singleShot(0, &dlg, [&dlg, act = act] { act(dlg); });
        EXPECT_EQ(dlg.exec(), QLatin1String(how) == QLatin1String("confirm") ? 1 : 0) << how;
    }
}

TEST_F(CountDownTest, RunningOutAnswersCancel)
{
    // Replaces the long interval before the dialog is made, so its timer really runs out: 15 ticks
    // of 5 take the count from 15 to 0 without any click.
    TimerDialog::setTickInterval(5);
    DeleteTipDialog dlg;
    dlg.dontShowBox()->setChecked(true);
    EXPECT_EQ(dlg.exec(), 0);
    EXPECT_EQ(dlg.cancelButton()->text(), "Cancel(0)");
    EXPECT_EQ(dlg.remaining(), 0);
    // Running out answers the question but must not lose the tick in the box.
    EXPECT_TRUE(dlg.isDontShowChecked());
}

TEST_F(CountDownTest, CancelCountsDownWithButtonsOfOneWidth)
{
    DeleteTipDialog dlg;
    dlg.setTip(QStringLiteral("<p align='center'>Remove the file forever?</p>"));
    dlg.show();
    EXPECT_EQ(dlg.cancelButton()->text(), "Cancel(15)");
    EXPECT_EQ(dlg.confirmButton()->text(), "Confirm");
    EXPECT_EQ(dlg.dontShowBox()->text(), "Don't show this again.");
    EXPECT_EQ(dlg.windowFlags() & Qt::WindowContextHelpButtonHint, 0);
    // Fifteen ticks lead from 15 to 0. The widths are compared at each step because the text gets
    // shorter on the way, from "Cancel(10)" to "Cancel(9)", and the buttons must not drift apart.
    for (int n = 14; n >= 0; --n) {
        dlg.tick();
        // Lets pending layout work finish before the widths are read.
        rectest::drain();
        EXPECT_EQ(dlg.cancelButton()->text(), QStringLiteral("Cancel(%1)").arg(n));
        EXPECT_EQ(dlg.confirmButton()->width(), dlg.cancelButton()->width()) << n;
    }
    // The dialog was only shown, not run with exec(), so the last tick itself must have closed it
    // with the cancel answer.
    EXPECT_EQ(dlg.result(), 0);
    EXPECT_FALSE(dlg.isVisible());
}

TEST_F(CountDownTest, TickedBoxStaysTickedAfterCancel)
{
    DeleteTipDialog dlg;
    // Both clicks happen in one queued call, the box first, since the cancel click ends exec().
    QTimer::singleShot(0, &dlg, [&dlg] {
        dlg.dontShowBox()->click();
        dlg.cancelButton()->click();
    });
    EXPECT_EQ(dlg.exec(), 0);
    EXPECT_TRUE(dlg.isDontShowChecked());
}

}  // namespace

namespace {

TEST(RecordingPictures, EveryPictureLoadsAndBothStyleSheetsUseThem)
{
    // Built only for its side effect, before the first picture path is used; nothing below refers
    // to it.
    DeleteTipDialog registersThem;
    QStringList paths = {":/warning_mark.png"};
    for (const char* p : {"first", "previous", "playback", "play", "next", "last", "pause", "repeat", "norepeat"})
        paths << QStringLiteral(":/pic/resources/pic/%1.png").arg(QLatin1String(p));
    for (const char* p : {"Filter", "OpenFile", "OpenFolder", "raw_file_detail"})
        paths << QStringLiteral(":/toolbar/resources/toolbar/WorkDirectory/%1.png").arg(QLatin1String(p));
    // QPixmap reports a missing or unreadable picture only by being null, so a mistyped path would
    // otherwise just show an empty button.
    for (const QString& p : paths) EXPECT_FALSE(QPixmap(p).isNull()) << p.toStdString();
    for (const char* sheet : {"dark.qss", "light.qss"}) {
        // The sheets are read from the source tree. VS_SOURCE_DIR is a string literal that the
        // compiler joins with the one after it.
        QFile f(QStringLiteral(VS_SOURCE_DIR "/resources/qss/qss/") + QLatin1String(sheet));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(f.readAll());
        // The rules are compared as plain text, so even a change of spacing in a style sheet fails
        // here.
        for (const char* rule : {"QPushButton#Button_Play:checked { border-image: url(:/pic/resources/pic/pause.png); }",
                                 "QPushButton#Button_Repeat:checked { border-image: url(:/pic/resources/pic/repeat.png); }",
                                 "QPushButton#Button_First { border-image: url(:/pic/resources/pic/first.png); }"})
            EXPECT_TRUE(text.contains(QLatin1String(rule))) << sheet << ": " << rule;
    }
}

}  // namespace

namespace {

// How far a picture's pixels spread from their mean brightness, and their mean saturation.
struct Look {
    double spread = 0, saturation = 0;
};
// Gathers the sums in one pass and takes the standard deviation as the root of the mean square
// minus the squared mean. Half black and half white pixels give a mean of 0.5 and a root of 0.5 -
// 0.25, which is 0.5; a picture of one colour gives 0. The image must not be empty, as its pixel
// count is the divisor.
Look lookOf(const QImage& image)
{
    double sum = 0, sum2 = 0, sat = 0;
    const int n = image.width() * image.height();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            sum += c.lightnessF();
            sum2 += c.lightnessF() * c.lightnessF();
            sat += c.hsvSaturationF();
        }
    const double mean = sum / n;
    // Rounding can push the difference slightly below zero for an even picture, and the root would
    // then be NaN, which fails every comparison.
    return {std::sqrt(std::max(0.0, sum2 / n - mean * mean)), sat / n};
}

// Under either style sheet a disabled transport button is drawn greyed: another picture,
// flatter and less coloured than the enabled one.
TEST(RecordingPictures, DisabledTransportButtonsLookDisabled)
{
    DeleteTipDialog registersThem;
    for (const char* sheet : {"dark.qss", "light.qss"}) {
        QFile f(QStringLiteral(VS_SOURCE_DIR "/resources/qss/qss/") + QLatin1String(sheet));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        QWidget bar;
        // The sheet is set on the parent and reaches the buttons through their object names, so
        // each name must be given before the button is polished.
        bar.setStyleSheet(QString::fromUtf8(f.readAll()));
        for (const char* name :
            {"Button_First", "Button_Previous", "Button_Playback", "Button_Play", "Button_Next", "Button_Last"}) {
            SCOPED_TRACE(std::string(sheet) + " " + name);
            auto* b = new QPushButton(&bar);
            b->setObjectName(QLatin1String(name));
            // One fixed size for both grabs, so the pictures can differ only in what is drawn.
            b->setFixedSize(49, 30);
            b->ensurePolished();
            const QImage on = b->grab().toImage();
            b->setEnabled(false);
            const QImage off = b->grab().toImage();
            ASSERT_FALSE(on.isNull());
            EXPECT_NE(on, off);
            const Look a = lookOf(on), d = lookOf(off);
            EXPECT_LT(d.spread, a.spread);
            // Not strict, unlike the spread: a picture that is grey already has no saturation left
            // to lose.
            EXPECT_LE(d.saturation, a.saturation);
        }
    }
}

}  // namespace
