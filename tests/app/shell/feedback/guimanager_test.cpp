/*
 * Checks the feedback given through the gui object: message and picture boxes, remembered answers,
 * the loading animation, the searching overlay and the status bar. Boxes that would block are
 * answered by a PromptResponder, which has to be told the expected text or title before the call
 * and afterwards holds what was requested. Settings and overlay state left by one call steer the
 * next, so the steps inside a test depend on their order. The overlay class is also built directly
 * where its picture, outline and rotation are checked.
 */
#include "feedback_fixture.h"

#include "app/shell/feedback/hintsearchingsensors.h"
#include "app/shell/languagemanager.h"
#include "tests/support/prompts/promptresponder.h"

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QMovie>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimerEvent>

using feedbacktest::FeedbackFixture;

namespace {

using GuiManagerTest = FeedbackFixture;

TEST_F(GuiManagerTest, MessageBoxTypesTitlesAndButtons)
{
    struct Case {
        int type;
        QMessageBox::Icon icon;
        QMessageBox::StandardButtons buttons;
        const char* title;
        int answer;
    };
    // The type number picks icon, buttons and default title together. The answer is the button the
    // responder presses, so it has to be among the buttons of its row.
    const Case cases[] = {
        {0, QMessageBox::Information, QMessageBox::Ok, "Information", QMessageBox::Ok},
        {1, QMessageBox::Question, QMessageBox::Yes | QMessageBox::No, "Question", QMessageBox::No},
        {2, QMessageBox::Warning, QMessageBox::Ok, "Warning", QMessageBox::Ok},
        {3, QMessageBox::Critical, QMessageBox::Ok, "Error", QMessageBox::Ok},
    };
    for (const Case& c : cases) {
        PromptResponder responder;
        responder.expectMessage("hub lost", c.answer);
        EXPECT_EQ(gui->messageBox("hub lost", c.type), c.answer);
        ASSERT_EQ(responder.shown().size(), 1);
        const PromptRequest& shown = responder.shown().first();
        EXPECT_EQ(shown.title, c.title);
        EXPECT_EQ(shown.icon, c.icon);
        EXPECT_EQ(shown.buttons, c.buttons);
        EXPECT_EQ(shown.parent, window.get());
        EXPECT_TRUE(shown.checkBoxText.isEmpty());
    }
    PromptResponder responder;
    responder.expectMessage("kept", QMessageBox::Ok);
    QWidget other;
    // An empty but non-null title is kept as given, while leaving the title out yields the default
    // of the type; the isNull check tells the two apart. The explicit parent likewise replaces the
    // main window.
    gui->messageBox("kept", 0, QStringLiteral(""), &other);
    EXPECT_TRUE(responder.shown().first().title.isEmpty());
    EXPECT_FALSE(responder.shown().first().title.isNull());
    EXPECT_EQ(responder.shown().first().parent, &other);
    // Unknown types show nothing.
    EXPECT_EQ(gui->messageBox("nothing", 4), 0);
    EXPECT_EQ(gui->messageBox("nothing", -1), 0);
    EXPECT_EQ(responder.shown().size(), 1);
}

TEST_F(GuiManagerTest, RememberedTrueReturnsWithoutPrompt)
{
    PromptResponder responder;
    // The answer given without asking is the affirmative one of the type: Yes for the question,
    // type 1, and Ok for the others.
    const int expected[] = {QMessageBox::Ok, QMessageBox::Yes, QMessageBox::Ok, QMessageBox::Ok};
    for (int type = 0; type < 4; ++type) {
        const QString key = QStringLiteral("Test::type%1").arg(type);
        // The flag is stored under a fixed prefix plus the caller's key, so type 1 ends in
        // messageBox/Test::type1. True means that the box is not shown again.
        settings->setValue("UILayout3/GuiManager/messageBox/" + key, true);
        EXPECT_EQ(gui->rememberedMessageBox(key, "again?", type), expected[type]) << type;
    }
    EXPECT_TRUE(responder.shown().isEmpty());
}

TEST_F(GuiManagerTest, RememberedBoxStoresItsCheckBox)
{
    const QString key = "UILayout3/GuiManager/messageBox/Test::record";
    {
        PromptResponder responder;
        responder.expectMessage("Record now?", QMessageBox::No, false);
        EXPECT_EQ(gui->rememberedMessageBox("Test::record", "Record now?", 1), QMessageBox::No);
        const PromptRequest& shown = responder.shown().first();
        EXPECT_EQ(shown.checkBoxText, "Don't show this again.");
        EXPECT_FALSE(shown.checkBoxChecked);
        EXPECT_EQ(shown.title, "Question");
        // The value is written even when the check box stays unchecked, so the key exists while
        // its value is false.
        EXPECT_TRUE(settings->contains(key));
        EXPECT_FALSE(settings->value(key).toBool());
    }
    {
        // Unchecked: shown again; checked this time, with Yes.
        PromptResponder responder;
        responder.expectMessage("Record now?", QMessageBox::Yes, true);
        EXPECT_EQ(gui->rememberedMessageBox("Test::record", "Record now?", 1, "ignored"), QMessageBox::Yes);
        EXPECT_EQ(responder.shown().first().title, "Question");
        EXPECT_TRUE(settings->value(key).toBool());
    }
    PromptResponder none;
    EXPECT_EQ(gui->rememberedMessageBox("Test::record", "Record now?", 1), QMessageBox::Yes);
    EXPECT_TRUE(none.shown().isEmpty());
}

TEST_F(GuiManagerTest, ImageBoxChoiceAndRememberedSuppression)
{
    const QString pic = ":/pic/resources/pic/Searching.png";
    const QString key = "UILayout3/GuiManager/imageBox/Test::hint";
    {
        PromptResponder responder;
        responder.expectChoice("Hint", "Later");
        EXPECT_EQ(gui->imageBox(pic, "Hint", nullptr, QSize(), 1, {"Now", "Later"}), "Later");
        const PromptRequest& shown = responder.shown().first();
        EXPECT_TRUE(shown.checkBoxText.isEmpty());
        EXPECT_EQ(shown.choices, (QStringList{"Now", "Later"}));
        EXPECT_EQ(shown.imagePath, pic);
    }
    // The picture box flag has the opposite sense to the message box flag: false suppresses the
    // box, true lets it show.
    settings->setValue(key, false);
    {
        PromptResponder responder;
        // The last argument asks for the stored flag to be honoured. Suppression is reported as
        // NOSHOW, so the caller can tell it from a pressed button.
        EXPECT_EQ(gui->imageBox(pic, "Hint", nullptr, QSize(), 2, {"OK"}, "Test::hint", true), "NOSHOW");
        EXPECT_TRUE(responder.shown().isEmpty());
        // Without honouring the key it shows, with the box checked; unchecking writes true.
        responder.expectChoice("Hint", "OK", false);
        EXPECT_EQ(gui->imageBox(pic, "Hint", nullptr, QSize(), 2, {"OK"}, "Test::hint", false), "OK");
        ASSERT_EQ(responder.shown().size(), 1);
        EXPECT_TRUE(responder.shown().first().checkBoxChecked);
        EXPECT_EQ(responder.shown().first().checkBoxText, "Don't show this again.");
        EXPECT_TRUE(settings->value(key).toBool());
    }
    {
        // The flag is true after the block above, so the box shows although the flag is honoured.
        // Checking it writes false again, and the null title is replaced by the application name.
        PromptResponder responder;
        responder.expectChoice(QCoreApplication::applicationName(), "OK", true);
        EXPECT_EQ(gui->imageBox(pic, QString(), nullptr, QSize(), 2, {"OK"}, "Test::hint", true), "OK");
        EXPECT_FALSE(settings->value(key).toBool());
        // Type 3 shows nothing and returns a null string. QString compares null and empty as
        // equal, so the isNull check after this one is needed to prove it.
        EXPECT_EQ(gui->imageBox(pic, "x", nullptr, QSize(), 3, {"OK"}), QString());
        EXPECT_TRUE(gui->imageBox(pic, "x", nullptr, QSize(), 3, {"OK"}).isNull());
    }
}

TEST_F(GuiManagerTest, ImageBoxTypeZeroIsModeless)
{
    window->show();
    // Type 0 returns at once while its dialog stays open, so no responder is needed and the dialog
    // has to be looked up among the window's children.
    const QString result = gui->imageBox(":/pic/resources/pic/Searching.png", "Working Mode Reference Diagram",
                                         nullptr, QSize(120, 100), 0, {});
    EXPECT_TRUE(result.isNull());
    QDialog* dialog = nullptr;
    for (QDialog* d : window->findChildren<QDialog*>())
        if (d->windowTitle() == "Working Mode Reference Diagram")
            dialog = d;
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(dialog->isModal());
    auto* picture = dialog->findChild<QLabel*>("picture");
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->maximumSize(), QSize(120, 100));
    EXPECT_TRUE(picture->hasScaledContents());
    QPushButton* ok = nullptr;
    for (QPushButton* b : dialog->findChildren<QPushButton*>())
        if (b->text() == "OK")
            ok = b;
    ASSERT_NE(ok, nullptr);
    EXPECT_GE(ok->minimumWidth(), 60);
    // The guard turns null when the dialog is destroyed, which may happen only after the click has
    // returned, hence the wait.
    QPointer<QDialog> guard(dialog);
    ok->click();
    EXPECT_TRUE(waitFor([&] { return guard.isNull(); }));
}

TEST_F(GuiManagerTest, LoadingAnimationShowsOnceAndHides)
{
    window->show();
    QWidget* parent = window->centralWidget();
    // The coordinates -1, -1 put the animation at the parent's centre, and the parent is disabled
    // while the label is up.
    gui->showLoading(parent, -1, -1, true);
    QLabel* label = gui->loadingLabel();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->size(), QSize(64, 64));
    EXPECT_TRUE(label->windowFlags() & Qt::Tool);
    EXPECT_TRUE(label->windowFlags() & Qt::FramelessWindowHint);
    ASSERT_NE(label->movie(), nullptr);
    EXPECT_EQ(label->movie()->state(), QMovie::Running);
    EXPECT_GT(label->movie()->frameCount(), 1);
    // The label is a window of its own, so its position is global. Half of its 64 pixels is taken
    // off: in a parent 800 wide it starts at 400 - 32 = 368 from the left edge.
    const QPoint centre = parent->mapToGlobal(QPoint(parent->width() / 2 - 32, parent->height() / 2 - 32));
    EXPECT_EQ(label->pos(), centre);
    EXPECT_FALSE(parent->isEnabled());

    QMovie* movie = label->movie();
    // A second call while the label is up keeps the label, its movie and its place; the new parent
    // and the point 5, 5 have no effect.
    gui->showLoading(window.get(), 5, 5, false);
    EXPECT_EQ(gui->loadingLabel(), label);
    EXPECT_EQ(label->movie(), movie);
    EXPECT_EQ(label->pos(), centre);

    // The point is relative to the parent of the first call, not to the window passed in the
    // second.
    gui->moveLoading(10, 20);
    EXPECT_EQ(label->pos(), parent->mapToGlobal(QPoint(10, 20)));

    QPointer<QLabel> guard(label);
    gui->hideLoading();
    // No event loop runs between the call and this check, so the label has to be deleted at once
    // and not later.
    EXPECT_TRUE(guard.isNull());
    EXPECT_EQ(gui->loadingLabel(), nullptr);
    EXPECT_TRUE(parent->isEnabled());
    gui->hideLoading();
    gui->moveLoading(1, 1);
}

TEST_F(GuiManagerTest, SearchingOverlayOpensOverItsParentAndMovesOverAView)
{
    window->resize(900, 600);
    window->move(120, 80);
    window->show();
    QWidget* view = window->centralWidget();
    auto centreOf = [](QWidget* w) { return w->mapToGlobal(w->rect().center()); };
    gui->showSearchingHint(QString(), window.get(), true, 2);
    HintSearchingSensors* hint = gui->searchingHint();
    ASSERT_NE(hint, nullptr);
    // Integer centres can be off by rounding, so two pixels are allowed over both axes together:
    // an offset of (1, 1) passes, (2, 1) does not.
    const auto near = [](QPoint a, QPoint b) { return (a - b).manhattanLength() <= 2; };
    EXPECT_TRUE(near(hint->geometry().center(), centreOf(window.get())))
        << hint->geometry().center().x() << "," << hint->geometry().center().y();
    gui->placeSearchingHint(view);
    EXPECT_TRUE(near(hint->geometry().center(), centreOf(view)))
        << hint->geometry().center().x() << "," << hint->geometry().center().y();
    gui->hideSearchingHint();
}

TEST_F(GuiManagerTest, SearchingOverlayIsCounted)
{
    window->show();
    QWidget* parent = window->centralWidget();
    gui->hideSearchingHint(); // nothing shown: nothing happens
    EXPECT_FALSE(gui->isSearchingHintShown());

    gui->showSearchingHint("Searching", parent, false, 1);
    HintSearchingSensors* hint = gui->searchingHint();
    ASSERT_NE(hint, nullptr);
    EXPECT_EQ(hint->showCount, 1);
    EXPECT_EQ(hint->windowModality(), Qt::WindowModal);
    // The second call raises the count to 2 and keeps the text, picture and parent of the first,
    // although it passes others.
    gui->showSearchingHint("Other", window.get(), true, 2);
    EXPECT_EQ(gui->searchingHint(), hint);
    EXPECT_EQ(hint->showCount, 2);
    EXPECT_EQ(hint->text(), "Searching");
    EXPECT_EQ(hint->backgroundPath(), ":/pic/resources/pic/Searching.png");
    EXPECT_EQ(hint->parentWidget(), parent);
    // The parent is disabled by hand so that the check after the last hide proves that hiding
    // enables it.
    parent->setEnabled(false);

    QPointer<HintSearchingSensors> guard(hint);
    // The count goes from 2 to 1 to 0: the first hide leaves the overlay up, the second deletes it
    // at once, and a third finds nothing to hide.
    gui->hideSearchingHint();
    EXPECT_TRUE(gui->isSearchingHintShown());
    EXPECT_FALSE(guard.isNull());
    gui->hideSearchingHint();
    EXPECT_FALSE(gui->isSearchingHintShown());
    EXPECT_TRUE(guard.isNull());
    EXPECT_TRUE(parent->isEnabled());
    gui->hideSearchingHint();
    EXPECT_FALSE(gui->isSearchingHintShown());

    gui->showSearchingHint("", nullptr, true, 2);
    ASSERT_NE(gui->searchingHint(), nullptr);
    EXPECT_EQ(gui->searchingHint()->parentWidget(), window.get());
    EXPECT_FALSE(window->isEnabled());
    gui->hideSearchingHint();
    EXPECT_TRUE(window->isEnabled());
}

// Cancel on the overlay: offered before or after the overlay shows, pressable (or Escape)
// while the window under it is disabled, run once after the click returned even when it
// closes the overlay; the offer ends with the overlay.
TEST_F(GuiManagerTest, SearchingOverlayOffersCancelWhileAsked)
{
    window->show();
    int cancels = 0;
    // This callback destroys the overlay that holds the clicked button. Called directly from the
    // click it would delete the button inside its own signal, which is why it has to be put off.
    auto cancel = [&] {
        ++cancels;
        gui->hideSearchingHint();
    };
    gui->showSearchingHint("Searching", nullptr, true, 1);
    HintSearchingSensors* hint = gui->searchingHint();
    ASSERT_NE(hint, nullptr);
    ASSERT_NE(hint->cancelButton(), nullptr);
    EXPECT_FALSE(hint->isCancelOffered());
    EXPECT_FALSE(hint->cancelButton()->isVisibleTo(hint));
    EXPECT_EQ(hint->cancelButton()->text(), "Cancel");
    gui->offerSearchingCancel(cancel);
    EXPECT_TRUE(hint->cancelButton()->isVisibleTo(hint));
    EXPECT_FALSE(window->isEnabled());
    // Disabling a widget also disables its children, and the overlay is a child of the disabled
    // window, so the button has to be enabled in spite of that.
    EXPECT_TRUE(hint->cancelButton()->isEnabled());
    // Inside the picture's outline, below the text.
    const QRect button(hint->cancelButton()->mapTo(hint, QPoint(0, 0)), hint->cancelButton()->size());
    // The area covers x 51 to 198 and y 140 to 189 of the overlay, and the whole button has to lie
    // within it.
    EXPECT_TRUE(QRect(51, 140, 148, 50).contains(button)) << button.x() << "," << button.y();
    QPointer<HintSearchingSensors> guard(hint);
    QTest::mouseClick(hint->cancelButton(), Qt::LeftButton);
    EXPECT_EQ(cancels, 0) << "runs after the click returned";
    // The offer is gone as soon as the click returns, while the callback is still waiting for
    // processEvents to run it.
    EXPECT_FALSE(hint->isCancelOffered());
    QCoreApplication::processEvents();
    EXPECT_EQ(cancels, 1);
    EXPECT_TRUE(guard.isNull());
    EXPECT_TRUE(window->isEnabled());
    EXPECT_FALSE(gui->isSearchingCancelOffered());

    // Offered before the overlay shows (a start sent first): the next overlay has it.
    gui->offerSearchingCancel(cancel);
    gui->showSearchingHint("Reconnecting", nullptr, true, 1);
    hint = gui->searchingHint();
    ASSERT_NE(hint, nullptr);
    EXPECT_TRUE(hint->isCancelOffered());
    EXPECT_TRUE(hint->cancelButton()->isEnabled());
    QTest::keyClick(hint, Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_EQ(cancels, 2);
    EXPECT_FALSE(gui->isSearchingHintShown());

    // Taken back, or ended with the overlay: the next overlay has none.
    gui->showSearchingHint("Searching", nullptr, true, 1);
    gui->offerSearchingCancel(cancel);
    gui->offerSearchingCancel(nullptr);
    EXPECT_FALSE(gui->searchingHint()->isCancelOffered());
    gui->offerSearchingCancel(cancel);
    gui->hideSearchingHint();
    EXPECT_FALSE(gui->isSearchingCancelOffered());
    gui->showSearchingHint("Searching", nullptr, true, 1);
    EXPECT_FALSE(gui->searchingHint()->isCancelOffered());
    gui->hideSearchingHint();
    EXPECT_EQ(cancels, 2);
}

TEST_F(GuiManagerTest, StatusMessagesAndProgressReachTheBar)
{
    gui->showStatusMessage("plain", 0, false, false);
    EXPECT_EQ(bar->currentText(), "plain");
    gui->showStatusMessage("slow", 1, false, false);
    EXPECT_EQ(bar->currentText(), "Warning: slow");
    gui->showStatusMessage("lost", 2, false, false);
    EXPECT_EQ(bar->currentText(), "Error: lost");
    EXPECT_EQ(bar->currentType(), 2);
    // Type 3 is unknown and leaves the last message on the bar.
    gui->showStatusMessage("ignored", 3, false, false);
    EXPECT_EQ(bar->currentText(), "Error: lost");

    gui->beginProgress();
    // isHidden reflects the widget's own hidden state and does not need the window to be on
    // screen, as isVisible would.
    EXPECT_FALSE(bar->progressBar()->isHidden());
    EXPECT_EQ(bar->progressBar()->value(), 0);
    gui->setProgressValue(42);
    EXPECT_EQ(bar->progressBar()->value(), 42);
    gui->endProgress();
    EXPECT_TRUE(bar->progressBar()->isHidden());
}

TEST_F(GuiManagerTest, MissingPicturesLeaveEmptyWindows)
{
    window->show();
    EXPECT_TRUE(gui->imageBox("/no/such/picture.png", "Missing", nullptr, QSize(), 0).isNull());
    {
        PromptResponder responder;
        responder.expectChoice("Missing", "OK");
        EXPECT_EQ(gui->imageBox("/no/such/picture.png", "Missing", nullptr, QSize(), 1, {"OK"}), "OK");
    }
    // Type 7 is not a known overlay type and gets the same picture as type 1.
    HintSearchingSensors hint(window.get(), "Searching", 7);
    EXPECT_EQ(hint.backgroundPath(), ":/pic/resources/pic/Searching.png");
    hint.grab();
}

// ---- searching overlay pictures ----

class SearchingOverlayTest : public FeedbackFixture
{
protected:
    // Returns the picture the overlay picks under the given language code. The setting is written
    // before the manager is initialized, and the context then points to that local manager. The
    // scope object and the overlay are declared after the manager, so they end before it does.
    QString backgroundFor(const char* code)
    {
        settings->setValue("UserTrack/Languagecurrentlang", code);
        LanguageManager languages(nullptr, QStringLiteral(VS_BINARY_DIR "/bin/lang"));
        languages.initialize();
        ShellContext context = shellContext();
        context.languageManager = &languages;
        ShellContextScope withLanguages(context);
        HintSearchingSensors hint(nullptr, "", 2);
        return hint.backgroundPath();
    }
};

TEST_F(SearchingOverlayTest, SteadyPictureFollowsLanguage)
{
    // zh_cn has a steady picture of its own with the code as suffix, while en_us takes the one
    // without. Type 1 ignores the code.
    EXPECT_EQ(backgroundFor("zh_cn"), ":/pic/resources/pic/Searching_steady_zh_cn.png");
    EXPECT_EQ(backgroundFor("en_us"), ":/pic/resources/pic/Searching_steady.png");
    EXPECT_EQ(HintSearchingSensors::backgroundPathFor(1, "zh_cn"), ":/pic/resources/pic/Searching.png");
}

TEST_F(SearchingOverlayTest, NineTicksTurnHalfWay)
{
    HintSearchingSensors hint(window.get(), "Searching", 1);
    EXPECT_EQ(hint.size(), QSize(250, 250));
    EXPECT_FALSE(hint.mask().isEmpty());
    EXPECT_FALSE(hint.mask().contains(QPoint(0, 0))); // the corner lies outside the outline
    EXPECT_TRUE(hint.mask().contains(QPoint(125, 125)));
    EXPECT_DOUBLE_EQ(hint.angle(), 0.0);
    // The ticks are sent by hand with the widget's own timer id, so the result does not depend on
    // real time. Nine ticks make 180 degrees, which is 20 degrees a tick.
    for (int i = 0; i < 9; ++i) {
        QTimerEvent tick(hint.timerId());
        QApplication::sendEvent(&hint, &tick);
    }
    EXPECT_DOUBLE_EQ(hint.angle(), 180.0);
    hint.grab();
}

} // namespace
