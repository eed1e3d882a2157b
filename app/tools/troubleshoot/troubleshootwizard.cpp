/*
 * Leads the user through four intro steps and then a tree of yes/no questions that ends in a
 * warning box or the report form. step_ holds the intro or main step, and subFlow_ is 0 in the
 * main tree or the number of the running sub-flow, whose steps are kept in TroubleShootObj's
 * history. The buttons go to showIntroStep, mainStep or subFlowStep by these two values, and the
 * tree's cells give the question to show and the outcome of each answer. Questions and separator
 * lines reach the report form through the pages' signals.
 */
#include "app/tools/troubleshoot/troubleshootwizard.h"

#include "app/tools/troubleshoot/reportmail.h"

#include "app/tools/troubleshoot/decisiontree.h"
#include "app/tools/troubleshoot/mailgui.h"
#include "app/tools/troubleshoot/page01.h"
#include "app/tools/troubleshoot/page02.h"
#include "app/tools/troubleshoot/page03.h"
#include "app/tools/troubleshoot/troubleshoothubpage.h"
#include "app/tools/troubleshoot/troubleshootobj.h"
#include "app/tools/troubleshoot/troubleshootsorbelpage.h"

#include <QCoreApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

using troubleshoot::Cell;
using troubleshoot::Led;
using troubleshoot::Outcome;

namespace {
const char* const kYesLine = "---------------YES---------------";
const char* const kNoLine = "---------------NO---------------";
const char* const kLongNoLine = "----------------NO----------------";
const char* const kBackLine = "---------------BACK---------------";
const char* const kIntroPicture = ":/troubleshoot/resources/troubleshoot/04.jpg";

QPushButton* makeButton(QWidget* parent, const char* name)
{
    auto* b = new QPushButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setFixedSize(60, 25);
    return b;
}
}  // namespace

TroubleShootWizard::TroubleShootWizard(TroubleShootObj* obj, QWidget* parent)
    : QDialog(parent)
    , obj_(obj)
    , page01_(new Page01(this))
    , page02_(new Page02(this))
    , page03_(new Page03(this))
    , picture_(new QLabel(this))
    , text_(new QLabel(this))
    , hub_(new TroubleShootHubPage(obj, this))
    , sorbel_(new TroubleShootSorbelPage(obj, this))
    , next_(makeButton(this, "Next"))
    , yes_(makeButton(this, "Yes"))
    , no_(makeButton(this, "No"))
    , back_(makeButton(this, "Back"))
    , mail_(new MailGui(nullptr))
    , mailNote_(new QLabel(this))
{
    setObjectName(QStringLiteral("TroubleShootWizard"));
    picture_->setObjectName(QStringLiteral("picture"));
    picture_->setFixedSize(590, 300);
    picture_->setScaledContents(true);
    text_->setObjectName(QStringLiteral("text"));
    text_->setFixedSize(600, 20);
    text_->setAlignment(Qt::AlignCenter);

    // All pages share this one column, and hiding the others is what makes one of them the current
    // page. A new page must therefore be hidden below and in reset too.
    auto* column = new QVBoxLayout(this);
    column->addWidget(page01_);
    column->addWidget(page02_);
    column->addWidget(page03_);
    column->addWidget(picture_);
    column->addWidget(text_);
    // Said before the first question: without a mailbox the report can only be saved.
    mailNote_->setObjectName(QStringLiteral("mailNote"));
    mailNote_->setWordWrap(true);
    mailNote_->setStyleSheet(QStringLiteral("color: #d08000;"));
    column->addWidget(hub_);
    column->addWidget(sorbel_);
    auto* row = new QHBoxLayout;
    row->addWidget(mailNote_, 1);  // beside the buttons, over no page
    row->addWidget(yes_);
    row->addWidget(no_);
    row->addWidget(back_);
    row->addWidget(next_);
    column->addLayout(row);

    page02_->hide();
    page03_->hide();
    picture_->hide();
    hub_->hide();
    sorbel_->hide();
    yes_->hide();
    no_->hide();
    back_->setEnabled(false);

    connect(next_, &QPushButton::clicked, this, &TroubleShootWizard::OnNextClicked);
    connect(back_, &QPushButton::clicked, this, &TroubleShootWizard::OnBackClicked);
    connect(yes_, &QPushButton::clicked, this, &TroubleShootWizard::OnYesClicked);
    connect(no_, &QPushButton::clicked, this, &TroubleShootWizard::OnNoClicked);
    connect(this, &TroubleShootWizard::sig_translate, page01_, &Page01::onTranslate);
    connect(this, &TroubleShootWizard::sig_translate, page02_, &Page02::onTranslate);
    connect(this, &TroubleShootWizard::sig_translate, page03_, &Page03::onTranslate);
    connect(this, &TroubleShootWizard::sig_translate, hub_, &TroubleShootPage::onTranslate);
    connect(this, &TroubleShootWizard::sig_translate, sorbel_, &TroubleShootPage::onTranslate);
    // The casts give both entries the same type, without which the braced list would not compile.
    // Either page can write to the log and open the form, whichever is on show.
    for (TroubleShootPage* page : {static_cast<TroubleShootPage*>(hub_), static_cast<TroubleShootPage*>(sorbel_)}) {
        connect(page, &TroubleShootPage::sig_setLogText, mail_, &MailGui::onAddNewContent);
        connect(page, &TroubleShootPage::sig_sendMail, mail_, &MailGui::onShow);
    }

    // The report form: its own window over the wizard.
    if (parent) {
        // showWizard puts the wizard at a quarter of the main window, so the form lands 40 right
        // and 20 below it: for a 1200 x 800 window at 0, 0 the wizard is at 300, 200 and the form
        // at 340, 220.
        const QRect g = parent->geometry();
        mail_->move(g.left() + g.width() / 4 + 40, g.top() + g.height() / 4 + 20);
    }
    // The wizard becomes the owner and deletes the form with itself, while Qt::Window keeps the
    // form a separate window instead of a child drawn inside the wizard.
    mail_->setParent(this, windowFlags() | Qt::Window);
    mail_->setWindowFlags(mail_->windowFlags() &
        ~(Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowContextHelpButtonHint));
    mail_->setWindowModality(Qt::ApplicationModal);
    mail_->hide();
    mail_->setLogPath();
    setWindowModality(Qt::ApplicationModal);
    // The buttons and the note were made without text; this gives them their first one.
    retranslate();
}

TroubleShootWizard::~TroubleShootWizard() = default;

void TroubleShootWizard::retranslate()
{
    next_->setText(tr("Next"));
    yes_->setText(tr("Yes"));
    no_->setText(tr("No"));
    back_->setText(tr("Back"));
    mailNote_->setText(tr("No report mailbox is set up in this program: if the trouble-shooter ends in a report, "
                          "you can save the report as a file and send it yourself."));
    setWindowTitle(QCoreApplication::translate("QObject", "Troubleshooting"));
    Q_EMIT sig_translate();
}

void TroubleShootWizard::log(const QString& line)
{
    // The wizard's own lines go through the hub page, like the questions.
    Q_EMIT hub_->sig_setLogText(line);
}

// Takes steps 1 to 4 and sets everything that depends on them, so it works the same in both
// directions. The caption is shown from step 2 on, and Back is enabled there as well, since step 1
// has nothing before it.
void TroubleShootWizard::showIntroStep(int step)
{
    step_ = step;
    updateMailNote();
    page01_->setVisible(step == 1);
    page02_->setVisible(step == 2);
    page03_->setVisible(step == 3);
    picture_->setVisible(step == 4);
    text_->setVisible(step >= 2);
    back_->setEnabled(step > 1);
    switch (step) {
    case 2:
        // Only this caption holds a font tag; the other steps set the format back to plain text.
        text_->setTextFormat(Qt::RichText);
        text_->setText(
            tr("It is suggested to start with modes (<font color=\"#FF0000\">*</font>) with less number of Sorbels."));
        break;
    case 3:
        text_->setTextFormat(Qt::PlainText);
        text_->setText(tr("Connect the Hub to your computer via the USB data cable."));
        break;
    case 4:
        text_->setTextFormat(Qt::PlainText);
        picture_->setPixmap(QPixmap(QString::fromLatin1(kIntroPicture)));
        text_->setText(tr("Click 'Next' to begin hardware troubleshooting."));
        break;
    default:
        break;
    }
}

void TroubleShootWizard::OnNextClicked()
{
    if (step_ < 4) {
        showIntroStep(step_ + 1);
        return;
    }
    // The tree is entered at step 7, the hub's first question, straight from step 4. Next is
    // replaced by Yes and No, while Back stays enabled from the intro.
    if (step_ == 4) {
        picture_->hide();
        text_->hide();
        sorbel_->hide();
        step_ = 7;
        subFlow_ = 0;
        hub_->show();
        hub_->showFirstQuestion();
        next_->setEnabled(false);
        next_->hide();
        yes_->show();
        no_->show();
    }
}

void TroubleShootWizard::OnBackClicked()
{
    log(QString::fromLatin1(kBackLine));
    // Steps up to 4 are the intro, which has neither a cell in use nor a history; Back there just
    // goes down one step and stops at 1.
    if (step_ <= 4) {
        if (step_ > 1)
            showIntroStep(step_ - 1);
        return;
    }
    if (subFlow_ != 0) {
        log(QString::fromLatin1(kBackLine));
        subFlowStep(Button::Back);
        return;
    }
    mainStep(Button::Back);
}

// Reads the question from the label of whichever page is visible, so it has to run before the
// answer moves the wizard on; afterwards the label would already show the next question.
void TroubleShootWizard::noteAnswer(const char* answer)
{
    QString question;
    for (TroubleShootPage* page : {static_cast<TroubleShootPage*>(hub_), static_cast<TroubleShootPage*>(sorbel_)})
        if (page->isVisible() && page->questionLabel())
            question = page->questionLabel()->text();
    mail_->setLastAnswer(question, QString::fromLatin1(answer));
}

void TroubleShootWizard::OnYesClicked()
{
    if (step_ < 5)
        return;
    noteAnswer("YES");
    // The separator line of a sub-flow is logged here, that of a main step inside mainStep, where
    // it depends on the step.
    if (subFlow_ != 0) {
        log(QString::fromLatin1(kYesLine));
        subFlowStep(Button::Yes);
        return;
    }
    mainStep(Button::Yes);
}

void TroubleShootWizard::OnNoClicked()
{
    if (step_ < 5)
        return;
    noteAnswer("NO");
    if (subFlow_ != 0) {
        log(QString::fromLatin1(kNoLine));
        subFlowStep(Button::No);
        return;
    }
    mainStep(Button::No);
}

// The translation context also tells which page a question belongs to. A context other than the
// hub's goes to the sensor page.
TroubleShootPage* TroubleShootWizard::pageOf(const Cell& cell) const
{
    if (qstrcmp(cell.context, troubleshoot::kHubContext) == 0)
        return hub_;
    return sorbel_;
}

// Main steps ask for the LED and sub-flow steps do not. A null LED name, from withLed being false
// or a cell marked Hidden, makes the page hide its LED label.
void TroubleShootWizard::showCell(const Cell& cell, bool withLed)
{
    pageOf(cell)->showQuestion(cell.context, cell.question, QString::fromLatin1(cell.background),
        cell.led == Led::Movie, withLed && cell.led != Led::Hidden ? cell.ledName : nullptr);
}

void TroubleShootWizard::diagnose(TroubleShootPage* page, const char* text, const char* context, bool report)
{
    // Without a context the text is shown as it stands; with one it is source text to be
    // translated.
    const QString shown = context ? QCoreApplication::translate(context, text) : QString::fromUtf8(text);
    if (report)
        Q_EMIT page->sig_sendMail(shown);
    else
        page->warn(shown);
}

// Handles a button while no sub-flow runs. Cells of flow 0 are the main tree, and step_ is the key
// into it; an unknown step or target returns without moving.
void TroubleShootWizard::mainStep(Button button)
{
    const Cell* cell = troubleshoot::findCell(0, step_);
    if (!cell)
        return;
    TroubleShootPage* page = pageOf(*cell);
    // The separator lines of the main steps.
    if (button == Button::Yes) {
        page->sig_setLogText(QString::fromLatin1(kYesLine));
    } else if (button == Button::No) {
        // Steps 5 and 7 get the longer line, steps 6 and 14 none, and other main steps the usual
        // one.
        if (step_ == 5 || step_ == 7)
            Q_EMIT page->sig_setLogText(QString::fromLatin1(kLongNoLine));
        else if (step_ != 6 && step_ != 14)
            Q_EMIT page->sig_setLogText(QString::fromLatin1(kNoLine));
    } else if (step_ == 6 || (step_ >= 9 && step_ <= 14)) {
        Q_EMIT page->sig_setLogText(QString::fromLatin1(kBackLine));
    }

    const troubleshoot::Answer& a = button == Button::Yes ? cell->yes : button == Button::No ? cell->no : cell->back;
    switch (a.outcome) {
    case Outcome::Step: {
        // Looked up before step_ changes, so a missing target leaves the wizard on a step that
        // exists.
        const Cell* next = troubleshoot::findCell(0, a.target);
        if (!next)
            return;
        step_ = a.target;
        showCell(*next, true);
        if (button == Button::Back)
            obj_->clearHistory();
        break;
    }
    case Outcome::SubFlow: {
        // step_ is left alone on purpose of the way back: entering from main step 9 keeps 9, and
        // leaving the sub-flow shows that cell again. The first step is pushed at once because
        // subFlowStep does nothing with an empty history.
        const int first = troubleshoot::firstStep(a.target);
        const Cell* next = troubleshoot::findCell(a.target, first);
        if (!next)
            return;
        subFlow_ = a.target;
        obj_->pushStep(a.target, first, false);
        showCell(*next, false);
        break;
    }
    case Outcome::Report:
    case Outcome::Warning:
        // Neither step_ nor the history changes, so the same question stays up and can be answered
        // again once the box or form is closed.
        diagnose(page, a.text, a.context, a.outcome == Outcome::Report);
        break;
    case Outcome::Special:
        // Special targets switch between whole pages, which showCell does not do: 4 returns to the
        // intro, 15 opens the sensor page and 7 goes back to the hub page.
        if (a.target == 4) {
            // Back from the first question to the intro picture.
            hub_->hide();
            sorbel_->hide();
            yes_->hide();
            no_->hide();
            next_->setEnabled(true);
            next_->show();
            showIntroStep(4);
        } else if (a.target == 15) {
            step_ = 15;
            hub_->hide();
            sorbel_->show();
            sorbel_->showFirstQuestion();
        } else if (a.target == 7) {
            step_ = 7;
            sorbel_->hide();
            hub_->show();
            hub_->showFirstQuestion();
            obj_->clearHistory();
        }
        break;
    default:
        break;
    }
}

// Handles a button inside a sub-flow, where the current step is the top of the history rather than
// step_. A warning or report adds a second record for the same step, marked as a diagnosis, so
// that Back and a further answer know that one was given.
void TroubleShootWizard::subFlowStep(Button button)
{
    const TroubleShootObj::StepRecord* top = obj_->currentStep();
    if (!top)
        return;
    // Sub-flows 1 and 2 act only on a record of their own; the others are not checked.
    if ((subFlow_ == 1 || subFlow_ == 2) && top->subFlow != subFlow_)
        return;
    const Cell* cell = troubleshoot::findCell(subFlow_, top->step);
    if (!cell)
        return;
    TroubleShootPage* page = pageOf(*cell);
    // Copied now, because top points into the history and is no longer valid after the pops and
    // pushes below.
    const bool diagnosed = top->diagnosis;
    const int current = top->step;
    if (button == Button::Back) {
        // A diagnosed question has two records, and both must go. From step 1 followed by step 2,
        // a diagnosis at 2 leaves 1, 2, 2; Back removes both 2s and step 1 is on top again.
        if (diagnosed)
            obj_->popStep();
        obj_->popStep();
        if (cell->back.outcome == Outcome::Leave) {
            subFlow_ = 0;
            // The main step was not touched by the sub-flow, so its question comes back with its
            // LED.
            if (const Cell* main = troubleshoot::findCell(0, step_))
                showCell(*main, true);
            return;
        }
        // The question shown comes from the table, but the next button press is looked up from the
        // history. back.target must therefore name the step now on top, or the answer would be
        // taken for another question.
        const Cell* previous = troubleshoot::findCell(subFlow_, cell->back.target);
        if (!previous)
            return;
        // A cell may give its own wording and picture for the way back; otherwise those of the
        // previous cell are used.
        const char* question = cell->back.returnText ? cell->back.returnText : previous->question;
        const char* background = cell->back.returnPicture ? cell->back.returnPicture : previous->background;
        pageOf(*previous)->showQuestion(previous->context, question, QString::fromLatin1(background), false, nullptr);
        return;
    }
    const troubleshoot::Answer& a = button == Button::Yes ? cell->yes : cell->no;
    if (a.outcome == Outcome::Step) {
        const Cell* next = troubleshoot::findCell(subFlow_, a.target);
        if (!next)
            return;
        // The diagnosis record is dropped before the next step is pushed, so the path keeps one
        // record for each question passed: 1, 2, 2 becomes 1, 2, 3.
        if (diagnosed)
            obj_->popStep();
        obj_->pushStep(subFlow_, a.target, false);
        showCell(*next, false);
    } else if (a.outcome == Outcome::Report || a.outcome == Outcome::Warning) {
        // Replaces an earlier diagnosis of this step instead of stacking another, which keeps the
        // single extra pop in Back enough however often the user answers.
        if (diagnosed)
            obj_->popStep();
        obj_->pushStep(subFlow_, current, true);
        diagnose(page, a.text, a.context, a.outcome == Outcome::Report);
    }
}

void TroubleShootWizard::updateMailNote()
{
    // Reads the settings afresh each time, so a mailbox set up since the last look hides the note.
    mailNote_->setVisible(!troubleshoot::hasMailbox(troubleshoot::readMailSettings()));
}

void TroubleShootWizard::showEvent(QShowEvent* event)
{
    updateMailNote();
    QDialog::showEvent(event);
}

// Brings the wizard back to its first intro page, because the same object is shown again the next
// time.
void TroubleShootWizard::reset()
{
    step_ = 1;
    subFlow_ = 0;
    next_->setEnabled(true);
    next_->show();
    back_->setEnabled(false);
    yes_->hide();
    no_->hide();
    // Showing a question makes it visible and sends it to the log, so the pages are hidden after
    // these calls and removeLog comes last.
    hub_->showFirstQuestion();
    sorbel_->showFirstQuestion();
    hub_->hide();
    sorbel_->hide();
    picture_->hide();
    text_->hide();
    page02_->hide();
    page03_->hide();
    page01_->show();
    mail_->removeLog();
}

// Escape and the window's close button both end in reject for a QDialog, so each of these ways out
// resets the wizard.
void TroubleShootWizard::reject()
{
    reset();
    QDialog::reject();
}
