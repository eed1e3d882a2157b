/*
 * Exercises Prompts in two ways. While a PromptResponder lives it is the installed handler and
 * answers the requests; without one, real dialogs run modally and a ModalDriver, created before
 * the blocking call, works on the dialog while that call waits. Further tests cover how the
 * program itself ends an open prompt through dismissOpen, setEnding and closeWithin. The ending
 * state is set on Prompts as a whole, so a test that turns it on has to turn it off again.
 */
#include "feedback_fixture.h"

#include "app/shell/feedback/prompts.h"
#include "tests/support/prompts/modaldriver.h"
#include "tests/support/prompts/promptresponder.h"

#include <gtest/gtest-spi.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QIcon>
#include <QLineEdit>
#include <QPixmap>
#include <QProxyStyle>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

using feedbacktest::FeedbackFixture;

namespace {

using PromptsTest = FeedbackFixture;

PromptRequest question(const QString& text)
{
    PromptRequest r;
    r.kind = PromptKind::Message;
    r.icon = QMessageBox::Question;
    r.title = "Question";
    r.text = text;
    r.buttons = QMessageBox::Yes | QMessageBox::No;
    return r;
}

TEST_F(PromptsTest, ResponderAnswersInOrderAndRecords)
{
    PromptResponder responder;
    EXPECT_EQ(Prompts::handler(), &responder);
    // Expectations are used up in the order given, one for each prompt, so the calls below have to
    // follow the same order. The empty path stands for a dialog left without a file.
    responder.expectMessage("first?", QMessageBox::Yes)
        .expectOpenFile("Open", "/data/walk.raw")
        .expectSaveFile("Export", "")
        .expectDirectory("Work directory", "/data");
    EXPECT_EQ(Prompts::ask(question("first?")).button, QMessageBox::Yes);
    EXPECT_EQ(Prompts::openFileName(nullptr, "Open", "/data", "*.raw"), "/data/walk.raw");
    EXPECT_TRUE(Prompts::saveFileName(nullptr, "Export").isEmpty());
    EXPECT_EQ(Prompts::existingDirectory(nullptr, "Work directory"), "/data");
    EXPECT_EQ(responder.pending(), 0);
    ASSERT_EQ(responder.shown().size(), 4);
    EXPECT_EQ(responder.shown().at(1).kind, PromptKind::OpenFile);
    EXPECT_EQ(responder.shown().at(1).filter, "*.raw");
    EXPECT_EQ(responder.shown().at(1).directory, "/data");
}

TEST_F(PromptsTest, ResponderFailsOnUnexpectedAndUnansweredPrompts)
{
    // The macro passes only if its block raises exactly one non-fatal failure with the given text,
    // so the responder has to live and end inside the block. The surprise question is still
    // answered with No; another answer would add a second failure.
    EXPECT_NONFATAL_FAILURE(
        {
            PromptResponder responder;
            EXPECT_EQ(Prompts::ask(question("surprise?")).button, QMessageBox::No);
        },
        "unexpected prompt");
    // A wrong prompt does not use up the expectation: "this one" is still answered afterwards,
    // which leaves a single failure.
    EXPECT_NONFATAL_FAILURE(
        {
            PromptResponder responder;
            responder.expectMessage("this one", QMessageBox::Yes);
            Prompts::ask(question("another one"));
            Prompts::ask(question("this one"));
        },
        "while expecting");
    // Nothing is asked here, so the failure comes when the responder is destroyed with an
    // expectation left over.
    EXPECT_NONFATAL_FAILURE(
        {
            PromptResponder responder;
            responder.expectOpenFile("Open", "/x");
        },
        "was never shown");
    // question() offers Yes and No, so the expected Ok cannot be pressed.
    EXPECT_NONFATAL_FAILURE(
        {
            PromptResponder responder;
            responder.expectMessage("ok?", QMessageBox::Ok);
            Prompts::ask(question("ok?"));
        },
        "is not offered");
    EXPECT_EQ(Prompts::handler(), nullptr);
}

TEST_F(PromptsTest, RealMessageBoxIsDrivenLikeAUser)
{
    window->show();
    PromptRequest r = question("Record now?");
    r.parent = window.get();
    r.checkBoxText = "Don't show this again.";
    QList<bool> toggles;
    r.onCheckToggled = [&](bool on) { toggles << on; };
    // The driver has to exist before ask(), which does not return until the box is closed. A
    // failing ASSERT_NE leaves only the lambda, and ask() goes on waiting.
    ModalDriver driver([](QDialog* box) {
        auto* check = box->findChild<QCheckBox*>();
        ASSERT_NE(check, nullptr);
        check->setChecked(true);
        ModalDriver::click(box, "Yes");
    });
    const PromptAnswer a = Prompts::ask(r);
    EXPECT_TRUE(driver.done());
    EXPECT_EQ(a.button, QMessageBox::Yes);
    EXPECT_TRUE(a.checked);
    EXPECT_EQ(toggles, QList<bool>{true});
}

// A style as some desktops have it: glyphs on the buttons of dialog boxes.
class GlyphButtonsStyle : public QProxyStyle
{
public:
    int styleHint(
        StyleHint hint, const QStyleOption* option, const QWidget* widget, QStyleHintReturn* returnData) const override
    {
        // With this hint on, QDialogButtonBox gives its standard buttons icons, which is what the
        // message box has to suppress.
        if (hint == SH_DialogButtonBox_ButtonsHaveIcons)
            return 1;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
    QIcon standardIcon(StandardPixmap pixmap, const QStyleOption* option, const QWidget* widget) const override
    {
        QPixmap glyph(16, 16);
        glyph.fill(Qt::red);
        return pixmap >= SP_DialogOkButton && pixmap <= SP_DialogNoButton
            ? QIcon(glyph)
            : QProxyStyle::standardIcon(pixmap, option, widget);
    }
};

// A notice asked on the main window while a modal dialog of the program is open (the Welcome
// dialog at start-up) stands on that dialog: the window manager keeps it above, and it is
// the window that takes the input, not one hidden behind the dialog.
TEST_F(PromptsTest, ANoticeAskedBehindAnOpenModalDialogStandsOnThatDialog)
{
    struct Case {
        const char* name;
        PromptKind kind;
    };
    const Case cases[] = {{"message", PromptKind::Message}, {"picture", PromptKind::Choice}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window->show();
        QDialog welcome(window.get());
        welcome.setWindowModality(Qt::ApplicationModal);
        welcome.show();
        ASSERT_EQ(QApplication::activeModalWidget(), &welcome);
        PromptRequest r = question("A take was recovered.");
        r.kind = c.kind;
        r.parent = window.get();
        QWidget* parent = nullptr;
        QWindow* transientParent = nullptr;
        QWidget* modal = nullptr;
        // The values are read while the box is open, since the dialog may be gone once ask() has
        // returned, and are compared afterwards.
        ModalDriver driver([&](QDialog* box) {
            parent = box->parentWidget();
            // windowHandle() is null as long as no native window has been created for the widget.
            transientParent = box->windowHandle() ? box->windowHandle()->transientParent() : nullptr;
            modal = QApplication::activeModalWidget();
            box->reject();
        });
        Prompts::ask(r);
        EXPECT_TRUE(driver.done());
        EXPECT_EQ(parent, &welcome);
        EXPECT_EQ(transientParent, welcome.windowHandle());
        EXPECT_NE(modal, &welcome);
        // Without a dialog in the way the notice stands on the window asked for.
        welcome.hide();
        ModalDriver second([&](QDialog* box) {
            parent = box->parentWidget();
            box->reject();
        });
        Prompts::ask(r);
        EXPECT_TRUE(second.done());
        EXPECT_EQ(parent, window.get());
    }
}

TEST_F(PromptsTest, RealMessageBoxButtonsShowWordsWithoutGlyphs)
{
    // QApplication owns the style it is given and may delete the old one on a change, so the old
    // style is remembered by name and not by pointer.
    const QString before = QApplication::style()->objectName();
    QApplication::setStyle(new GlyphButtonsStyle);
    window->show();
    PromptRequest r = question("The scan failed. Retry?");
    r.parent = window.get();
    r.buttons = QMessageBox::Retry | QMessageBox::Cancel;
    QStringList texts;
    // The value stays -1 if the driver never runs, so the check for 0 cannot pass without the
    // buttons having been counted.
    int glyphs = -1;
    ModalDriver driver([&](QDialog* box) {
        glyphs = 0;
        for (QAbstractButton* b : box->findChildren<QAbstractButton*>()) {
            texts << b->text();
            glyphs += b->icon().isNull() ? 0 : 1;
        }
        ModalDriver::click(box, "Retry");
    });
    const PromptAnswer a = Prompts::ask(r);
    // The style applies to the whole application, so it is put back before later tests run.
    QApplication::setStyle(before);
    EXPECT_TRUE(driver.done());
    EXPECT_EQ(a.button, QMessageBox::Retry);
    EXPECT_TRUE(texts.contains(QStringLiteral("Retry"))) << texts.join('|').toStdString();
    EXPECT_EQ(glyphs, 0);
}

TEST_F(PromptsTest, RealPictureDialogReturnsPressedButton)
{
    window->show();
    PromptRequest r;
    r.kind = PromptKind::Choice;
    r.parent = window.get();
    r.title = "Steady pose";
    r.imagePath = ":/pic/resources/pic/Searching_steady.png";
    r.choices = QStringList{"Retry", "Later"};
    ModalDriver driver([](QDialog* d) {
        EXPECT_EQ(d->windowTitle(), "Steady pose");
        EXPECT_FALSE(d->windowFlags() & Qt::WindowContextHelpButtonHint);
        ModalDriver::click(d, "Later");
    });
    EXPECT_EQ(Prompts::ask(r).choice, "Later");

    // Closing the dialog without a button gives an empty but non-null choice, and isEmpty alone
    // would not show the difference.
    ModalDriver closer([](QDialog* d) { d->reject(); });
    const PromptAnswer closed = Prompts::ask(r);
    EXPECT_TRUE(closed.choice.isEmpty());
    EXPECT_FALSE(closed.choice.isNull());
}

TEST_F(PromptsTest, ModalDriverFillsTheProgramsOwnForm)
{
    window->show();
    QDialog form(window.get());
    auto* column = new QVBoxLayout(&form);
    auto* name = new QLineEdit(&form);
    // setText finds the field by this object name, while click finds the button by its text.
    name->setObjectName("name");
    column->addWidget(name);
    auto* save = new QPushButton("Save", &form);
    column->addWidget(save);
    QObject::connect(save, &QPushButton::clicked, &form, &QDialog::accept);
    ModalDriver driver([](QDialog* d) {
        ModalDriver::setText(d, "name", "Dance take");
        ModalDriver::click(d, "Save");
    });
    EXPECT_EQ(form.exec(), QDialog::Accepted);
    EXPECT_EQ(name->text(), "Dance take");
}

TEST_F(PromptsTest, DialogLeftOpenByTheDriverIsClosedInTime)
{
    window->show();
    QDialog form(window.get());
    int result = -1;
    // The callback leaves the dialog alone. Once the driver's limit of 200 has passed, it closes
    // the dialog and reports a failure, so exec() returns Rejected and the test does not hang.
    EXPECT_NONFATAL_FAILURE(
        {
            ModalDriver driver([](QDialog*) {}, 200);
            result = form.exec();
        },
        "left open");
    EXPECT_EQ(result, QDialog::Rejected);
}

TEST_F(PromptsTest, RealFileDialogCanBeAnswered)
{
    window->show();
    QTemporaryDir dir;
    const QString walk = dir.filePath("walk.raw");
    // The file has to exist, because a dialog for opening accepts existing files only. The
    // temporary QFile closes it at the end of the statement.
    QFile(walk).open(QIODevice::WriteOnly);
    ModalDriver driver([&](QDialog* d) {
        auto* files = qobject_cast<QFileDialog*>(d);
        ASSERT_NE(files, nullptr);
        files->selectFile(walk);
        // QFileDialog declares accept() as protected, so it is called by name through the
        // meta-object system.
        QMetaObject::invokeMethod(files, "accept");
    });
    EXPECT_EQ(Prompts::openFileName(window.get(), "Open", dir.path(), "Raw (*.raw)"), walk);
}

TEST_F(PromptsTest, OpenBoxIsAnsweredSafelyAndLaterOnesAreNotShownWhileEnding)
{
    window->show();
    // The safe answer is Cancel if it is offered, otherwise No, otherwise a lone Ok. Save with
    // Discard has none of these and gives 0.
    const struct {
        QMessageBox::StandardButtons buttons;
        int safe;
    } cases[] = {
        {QMessageBox::Yes | QMessageBox::No, QMessageBox::No},
        {QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Cancel},
        {QMessageBox::Ok, QMessageBox::Ok},
        {QMessageBox::Save | QMessageBox::Discard, 0},
    };
    for (const auto& c : cases) {
        PromptRequest r = question("Save the take?");
        r.parent = window.get();
        r.buttons = c.buttons;
        ModalDriver driver([](QDialog*) { EXPECT_TRUE(Prompts::dismissOpen()); });
        EXPECT_EQ(Prompts::ask(r).button, c.safe) << int(c.buttons);
        EXPECT_TRUE(driver.done());
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

        // While ending, ask() gives the same answer without opening a box. The driver has already
        // done its work, so a box opened here would have nobody to close it.
        Prompts::setEnding(true);
        EXPECT_EQ(Prompts::ask(r).button, c.safe) << int(c.buttons);
        Prompts::setEnding(false);
    }
    EXPECT_FALSE(Prompts::dismissOpen());

    // a dialog of the program's own is rejected; while ending, file dialogs give no path
    QDialog form(window.get());
    ModalDriver driver([](QDialog*) { EXPECT_TRUE(Prompts::dismissOpen()); });
    EXPECT_EQ(form.exec(), QDialog::Rejected);
    Prompts::setEnding(true);
    EXPECT_TRUE(Prompts::openFileName(window.get(), "Open", QDir::tempPath()).isEmpty());
    Prompts::setEnding(false);
}

TEST_F(PromptsTest, BoxesInsideAnOwnerAreClosedAndOthersStay)
{
    window->show();
    QDialog owner(window.get());
    QDialog inner(&owner);  // a dialog of its own inside the owner
    QDialog other(window.get());
    // A box closes if its parent is the owner or lies inside it. A sibling dialog and the window
    // above the owner are outside, so their boxes stay.
    const struct {
        PromptKind kind;
        QWidget* parent;
        bool closes;
    } cases[] = {
        {PromptKind::Message, &owner, true},
        {PromptKind::Message, &inner, true},
        {PromptKind::Choice, &inner, true},
        {PromptKind::OpenFile, &owner, true},
        {PromptKind::Message, &other, false},
        {PromptKind::Message, window.get(), false},
    };
    for (const auto& c : cases) {
        PromptRequest r = question("Scan again?");
        r.kind = c.kind;
        r.parent = c.parent;
        r.buttons = QMessageBox::Ok | QMessageBox::Cancel;
        r.choices = QStringList{"Retry"};
        r.directory = QDir::tempPath();
        int closed = -1;
        ModalDriver driver([&](QDialog* d) {
            closed = Prompts::closeWithin(&owner);
            // A box that closeWithin leaves open has to be ended in another way, or ask() would go
            // on waiting.
            if (!c.closes) {
                EXPECT_TRUE(Prompts::dismissOpen()) << d->windowTitle().toStdString();
            }
        });
        const PromptAnswer a = Prompts::ask(r);
        EXPECT_TRUE(driver.done());
        // closeWithin returns the number of boxes it closed.
        EXPECT_EQ(closed, c.closes ? 1 : 0) << int(c.kind);
        // Both ways of closing give the same answer: Cancel for a message box offering Ok and
        // Cancel, and 0 for the other kinds, which report no button.
        EXPECT_EQ(a.button, c.kind == PromptKind::Message ? int(QMessageBox::Cancel) : 0);
        EXPECT_TRUE(a.choice.isEmpty());
        EXPECT_TRUE(a.path.isEmpty());
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
    EXPECT_EQ(Prompts::closeWithin(&owner), 0);
}

TEST_F(PromptsTest, AHeldBoxStaysOpenUntilTheProgramClosesIt)
{
    QWidget owner;
    PromptResponder responder;
    // A held message gets no answer from the responder, so ask() waits until closeWithin ends it.
    responder.holdMessage("Scan again?");
    PromptRequest r = question("Scan again?");
    r.parent = &owner;
    int closed = -1;
    // The timer has to be started before ask(), because it fires from the event loop that runs
    // while ask() waits.
    QTimer::singleShot(0, [&] { closed = Prompts::closeWithin(&owner); });
    // question() offers no Cancel, so the closed box reports No, by the same rule as a real one.
    EXPECT_EQ(Prompts::ask(r).button, QMessageBox::No);
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(responder.shown().size(), 1);
}

} // namespace
