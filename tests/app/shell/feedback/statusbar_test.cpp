/*
 * Checks the status bar's messages, their slide and automatic return to "Ready", their colours,
 * and the "Details" dialog with the log. A message sets the current text and type and adds one
 * coloured HTML entry to the log; a double click on the bar opens the dialog, which shows the
 * entries so far and takes in new ones. Bar and window come from the fixture. Tests deliver the
 * reset timer's event themselves instead of waiting for it, but let the slide and the dialog's
 * deletion run through the event loop. The last test changes the application-wide style sheet and
 * has to clear it again.
 */
#include "feedback_fixture.h"

#include "app/shell/feedback/logdlg.h"
#include "resources/qss/qss_resources.h"
#include "tests/support/shown/showncontrast.h"

#include <QFile>
#include <QPointer>
#include <QProgressBar>
#include <QSignalSpy>
#include <QStatusTipEvent>
#include <QTextEdit>
#include <QTimerEvent>

using feedbacktest::FeedbackFixture;

namespace {

class StatusBarTest : public FeedbackFixture
{
protected:
    // Fires the pending auto reset at once.
    void fireAutoReset()
    {
        // Without a pending reset there is no timer id to send. A failed ASSERT leaves only this
        // helper, so the calling test still runs on.
        ASSERT_TRUE(bar->isAutoResetPending());
        // The event carries the bar's own timer id, and sendEvent delivers it before returning, so
        // callers can check the result on their next line.
        QTimerEvent ev(bar->autoResetTimerId());
        QApplication::sendEvent(bar, &ev);
    }
};

TEST_F(StatusBarTest, StartsReadyWithHiddenProgress)
{
    EXPECT_EQ(bar->currentText(), "Ready");
    EXPECT_EQ(bar->currentType(), 0);
    EXPECT_TRUE(bar->progressBar()->isHidden());
    EXPECT_EQ(bar->progressBar()->maximumWidth(), 256);
    EXPECT_EQ(bar->progressBar()->maximumHeight(), 16);
    EXPECT_FALSE(bar->isSizeGripEnabled());
    EXPECT_TRUE(bar->htmlLog().isEmpty());
}

TEST_F(StatusBarTest, AnimatedMessageSlidesAndResets)
{
    // The second argument asks for the slide, which starts its countdown at 20; the third asks for
    // the return to "Ready".
    bar->message("Connected", true, true);
    EXPECT_EQ(bar->countdown(), 20);
    EXPECT_EQ(bar->previousText(), "Ready");
    EXPECT_TRUE(bar->isAutoResetPending());
    // The slide runs in real time, so the event loop has to turn until the countdown reaches 0.
    // Only then does a countdown of 20 after the reset prove that "Ready" slides in as a new
    // message.
    EXPECT_TRUE(waitFor([&] { return bar->countdown() == 0; }));
    fireAutoReset();
    EXPECT_EQ(bar->currentText(), "Ready");
    EXPECT_EQ(bar->previousText(), "Connected");
    EXPECT_EQ(bar->countdown(), 20);
    EXPECT_FALSE(bar->isAutoResetPending());
    EXPECT_TRUE(bar->htmlLog().contains(">Connected</div><br>"));
    // The return to "Ready" is logged like any other message, as the last entry.
    EXPECT_TRUE(bar->htmlLog().endsWith(">Ready</div><br>"));
}

TEST_F(StatusBarTest, AnimatedWithoutResetStaysUnlessEarlierResetPending)
{
    bar->message("Stays", true, false);
    EXPECT_FALSE(bar->isAutoResetPending());

    bar->message("First", true, true);
    // A message without a reset does not cancel the one that "First" asked for, so "Second" is
    // replaced by "Ready" as well.
    bar->message("Second", true, false);
    EXPECT_TRUE(bar->isAutoResetPending());
    fireAutoReset();
    EXPECT_EQ(bar->currentText(), "Ready");
}

TEST_F(StatusBarTest, PlainMessageNeitherStartsNorStopsReset)
{
    // Without the slide the reset flag has no effect: it is true here, yet nothing becomes
    // pending.
    bar->message("Loading...", false, true);
    EXPECT_EQ(bar->countdown(), 0);
    EXPECT_FALSE(bar->isAutoResetPending());
    bar->message("Done", true, true);
    // The same id afterwards shows that the plain message neither stopped nor restarted the timer.
    // It does end the slide of "Done", as the countdown drops to 0.
    const int pending = bar->autoResetTimerId();
    bar->message("Loading...", false, false);
    EXPECT_EQ(bar->countdown(), 0);
    EXPECT_EQ(bar->autoResetTimerId(), pending);
    fireAutoReset();
    EXPECT_EQ(bar->currentText(), "Ready");
}

TEST_F(StatusBarTest, StatusTipBecomesAnimatedPlainMessage)
{
    // Leaves the bar at type 2, so that the check for type 0 below shows that the tip resets the
    // type.
    bar->error("before", false, false);
    QStatusTipEvent tip("Open a recording");
    // The tip goes to the window, not the bar, so this also covers the way from one to the other.
    QApplication::sendEvent(window.get(), &tip);
    EXPECT_EQ(bar->currentText(), "Open a recording");
    EXPECT_EQ(bar->currentType(), 0);
    EXPECT_EQ(bar->countdown(), 20);
    EXPECT_TRUE(bar->isAutoResetPending());
    const QString log = bar->htmlLog();
    // Qt sends an empty tip to clear the last one. The bar ignores it: text and log stay, and the
    // earlier tip leaves through the pending reset.
    QStatusTipEvent cleared("");
    QApplication::sendEvent(window.get(), &cleared);
    EXPECT_EQ(bar->currentText(), "Open a recording");
    EXPECT_EQ(bar->htmlLog(), log);
    fireAutoReset();
    EXPECT_EQ(bar->currentText(), "Ready");
}

TEST_F(StatusBarTest, TypedMessagesHavePrefixIconAndColour)
{
    struct Case {
        int type;
        const char* prefix;
        const char* icon;
        QColor colour;
    };
    // Type 0 takes the palette's text colour. The expected colours of types 1 and 2 come from
    // typeColour itself, so these rows check that the log uses them; their readability is tested
    // separately.
    const Case cases[] = {
        {0, "", ":/pic/resources/pic/info.png", bar->palette().color(QPalette::Text)},
        {1, "Warning: ", ":/pic/resources/pic/warning.png", bar->typeColour(1)},
        {2, "Error: ", ":/pic/resources/pic/Error.png", bar->typeColour(2)},
    };
    for (const Case& c : cases) {
        // A new spy for each row, so a count of 1 means this row's message alone.
        QSignalSpy spy(bar, &YTStatusBar::htmlLogAdded);
        if (c.type == 0)
            bar->message("m", false);
        else if (c.type == 1)
            bar->warning("m", false);
        else
            bar->error("m", false);
        EXPECT_EQ(bar->currentText(), QString(c.prefix) + "m");
        EXPECT_EQ(YTStatusBar::iconPath(c.type), c.icon);
        EXPECT_EQ(bar->typeColour(c.type), c.colour);
        ASSERT_EQ(spy.count(), 1);
        // The prefix goes inside the coloured div with the text, so type 1 ends in ">Warning:
        // m</div><br>".
        EXPECT_EQ(spy.at(0).at(0).toString(), QStringLiteral("<div style=\"color:rgb(%1,%2,%3)\">%4m</div><br>")
                                                   .arg(c.colour.red())
                                                   .arg(c.colour.green())
                                                   .arg(c.colour.blue())
                                                   .arg(c.prefix));
    }
    // An unknown type gives an empty path and an invalid colour, with no fallback to type 0.
    EXPECT_TRUE(YTStatusBar::iconPath(5).isEmpty());
    EXPECT_FALSE(bar->typeColour(5).isValid());
}

// Warnings stay amber and errors red, each at least 4.5:1 against a light or a dark bar.
TEST_F(StatusBarTest, WarningAndErrorColoursAreReadableOnLightAndDarkPalettes)
{
    const struct {
        const char* what;
        QColor window;
    } rows[] = {
        {"light grey", QColor(239, 239, 239)},
        {"white", QColor(Qt::white)},
        {"dark grey", QColor(53, 53, 53)},
        {"black", QColor(Qt::black)},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        QPalette p = bar->palette();
        // Only the window role changes, so the colours have to be worked out from the bar's
        // background; they are read after setPalette for that reason.
        p.setColor(QPalette::Window, r.window);
        bar->setPalette(p);
        const QColor warning = bar->typeColour(1), error = bar->typeColour(2);
        EXPECT_GE(YTStatusBar::contrastRatio(warning, r.window), 4.5) << warning.name().toStdString();
        EXPECT_GE(YTStatusBar::contrastRatio(error, r.window), 4.5) << error.name().toStdString();
        EXPECT_GE(warning.hslHue(), 30) << warning.name().toStdString();
        EXPECT_LE(warning.hslHue(), 60) << warning.name().toStdString();
        // Hue is an angle in degrees and red lies around 0, so the accepted range wraps: 355 and 5
        // both pass.
        EXPECT_TRUE(error.hslHue() <= 10 || error.hslHue() >= 350) << error.name().toStdString();
    }
    // The ratio itself: black on white is 21:1, a colour on itself 1:1.
    EXPECT_NEAR(YTStatusBar::contrastRatio(Qt::black, Qt::white), 21.0, 1e-9);
    EXPECT_NEAR(YTStatusBar::contrastRatio(QColor(120, 30, 200), QColor(120, 30, 200)), 1.0, 1e-9);
}

TEST_F(StatusBarTest, LogDialogOpensOnceAndShowsWholeLog)
{
    window->show();
    bar->message("one", false);
    bar->warning("two", false);
    doubleClick(bar);
    // The second double click must find the open dialog and not make another.
    doubleClick(bar);
    QList<LogDlg*> dialogs = bar->findChildren<LogDlg*>();
    ASSERT_EQ(dialogs.size(), 1);
    LogDlg* dialog = dialogs.first();
    EXPECT_EQ(dialog->objectName(), "LogDlg");
    EXPECT_EQ(dialog->windowTitle(), "Details");
    EXPECT_EQ(dialog->size(), QSize(750, 327));
    EXPECT_TRUE(dialog->logView()->isReadOnly());
    EXPECT_TRUE(dialog->logView()->toPlainText().contains("one"));
    EXPECT_TRUE(dialog->logView()->toPlainText().contains("Warning: two"));
    // New entries follow into the open dialog.
    bar->error("three", false);
    EXPECT_TRUE(dialog->logView()->toPlainText().contains("Error: three"));

    // The pointer turns null when the dialog is deleted, which happens some time after close() as
    // events run. The next double click then builds a new dialog, which must fill itself from the
    // log kept by the bar.
    QPointer<LogDlg> guard(dialog);
    dialog->close();
    EXPECT_TRUE(waitFor([&] { return guard.isNull(); }));
    doubleClick(bar);
    dialogs = bar->findChildren<LogDlg*>();
    ASSERT_EQ(dialogs.size(), 1);
    const QString text = dialogs.first()->logView()->toPlainText();
    EXPECT_TRUE(text.contains("one") && text.contains("Warning: two") && text.contains("Error: three"));
}

QString styleSheet(const char* name)
{
    // Registers the compiled-in resources, without which the ":/qss" path may not be found. A file
    // that can't be opened gives an empty style sheet.
    initStyleSheetResources();
    QFile f(QStringLiteral(":/qss/resources/qss/%1.qss").arg(QLatin1String(name)));
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
}

// "Details" reads at 4.5:1 or better, a message, a warning and an error alike, whatever the
// bar was like when each came: in the other style, while the window was disabled for a load,
// or with the dialog open while the style changes.
TEST_F(StatusBarTest, DetailsShowsEveryMessageLegiblyWhateverStyleItCameIn)
{
    window->show();
    const struct {
        const char* what;
        const char* came;  // the style when the messages came
        bool disabled;  // the window disabled then
        const char* shown;  // the style of "Details"
        bool openBefore;  // "Details" open while the style changes
    } rows[] = {
        {"came dark, shown light", "dark", false, "light", false},
        {"came light, shown dark", "light", false, "dark", false},
        {"came while disabled, shown dark", "dark", true, "dark", false},
        {"came while disabled, shown light", "light", true, "light", false},
        {"open while the style turns light", "dark", false, "light", true},
        {"open while the style turns dark", "light", false, "dark", true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        qApp->setStyleSheet(styleSheet(r.came));
        window->setEnabled(!r.disabled);
        // The log keeps the messages of earlier rows, so each text carries its row's name and the
        // contrast is measured on the right line.
        const QString tag = QString::fromLatin1(r.what);
        bar->message(QStringLiteral("plain ") + tag, false);
        bar->warning(QStringLiteral("amber ") + tag, false);
        bar->error(QStringLiteral("red ") + tag, false);
        // Only the messages arrive while the window is disabled; the dialog is opened and read
        // with it enabled.
        window->setEnabled(true);
        // The style changes either here, before the dialog exists, or after it has opened, which
        // tests a new dialog and a restyled one.
        if (!r.openBefore)
            qApp->setStyleSheet(styleSheet(r.shown));
        doubleClick(bar);
        QPointer<LogDlg> dialog = bar->logDialog();
        ASSERT_FALSE(dialog.isNull());
        if (r.openBefore)
            qApp->setStyleSheet(styleSheet(r.shown));
        for (const char* kind : {"plain ", "amber ", "red "}) {
            const QString text = QLatin1String(kind) + tag;
            QString seen;
            EXPECT_TRUE(waitFor([&] { return shown::lineContrast(dialog->logView(), text, &seen) >= 4.5; }, 5000))
                << text.toStdString() << ": " << seen.toStdString();
        }
        dialog->close();
        // The old dialog must be gone before the next row, or the double click there could meet it
        // again.
        ASSERT_TRUE(waitFor([&] { return dialog.isNull(); }, 5000));
    }
    // The style sheet belongs to the application and would carry over into later tests.
    qApp->setStyleSheet(QString());
}

} // namespace
