/*
 * Runs the program's modal questions and returns their answers as plain values. A request enters
 * at ask(), which picks the safe answer while the program is ending, then an installed handler,
 * then the real dialog. Each real dialog runs a nested event loop and holds an OpenPrompt for that
 * time, so code running inside the loop can close it through closeWithin(). The handler, the list
 * of open prompts and the ending flag are process-wide state, reached through accessor functions
 * and guarded by no lock.
 */
#include "app/shell/feedback/prompts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QSpacerItem>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// Returns a reference to the slot, so the same accessor serves for reading and for replacing. The
// pointer is not owned: whoever installs a handler must keep it alive until another one or null
// takes its place.
PromptHandler*& installedHandler()
{
    static PromptHandler* handler = nullptr;
    return handler;
}

// Registrations in the order they were made, oldest first; closeWithin() relies on that order to
// find the newest. The entries point to objects that live on their askers' stacks.
std::vector<Prompts::OpenPrompt*>& openPrompts()
{
    static std::vector<Prompts::OpenPrompt*> open;
    return open;
}

// Rejects a dialog as Escape would; a message box answers with its escape button.
void closeDialog(QDialog* dialog)
{
    if (!dialog)
        return;
    dialog->close();
    // A message box without an escape button ignores close() and stays visible, so it is ended by
    // force with the rejected result.
    if (dialog->isVisible())
        dialog->done(QDialog::Rejected);
}

// Whether `widget` is `owner` or lies inside it, through dialogs of their own too.
bool within(const QWidget* widget, const QWidget* owner)
{
    // Following parentWidget() crosses window borders, so a dialog's child counts as inside the
    // main window when the dialog is parented to it. A null widget is inside nothing.
    for (; widget; widget = widget->parentWidget())
        if (widget == owner)
            return true;
    return false;
}

bool& endingFlag()
{
    static bool ending = false;
    return ending;
}

const char* kindName(PromptKind kind)
{
    switch (kind) {
    case PromptKind::Message: return "message";
    case PromptKind::Choice: return "choice";
    case PromptKind::OpenFile: return "open file";
    case PromptKind::SaveFile: return "save file";
    case PromptKind::Directory: return "directory";
    }
    // Reached only by a value outside the enumerators; with no default label above, a compiler can
    // warn when a new kind lacks a name.
    return "?";
}

// Qt's own translations are not shipped with the program: the standard buttons take its texts.
void nameStandardButtons(QMessageBox* box)
{
    // The texts are only marked for extraction here and looked up at each call, so a change of
    // language reaches the next box. The "QObject" context must be the same in the marks and in
    // the lookup.
    const struct {
        QMessageBox::StandardButton button;
        const char* text;
    } names[] = {
        {QMessageBox::Ok, QT_TRANSLATE_NOOP("QObject", "OK")},
        {QMessageBox::Cancel, QT_TRANSLATE_NOOP("QObject", "Cancel")},
        {QMessageBox::Yes, QT_TRANSLATE_NOOP("QObject", "&Yes")},
        {QMessageBox::No, QT_TRANSLATE_NOOP("QObject", "&No")},
        {QMessageBox::Close, QT_TRANSLATE_NOOP("QObject", "Close")},
        {QMessageBox::Retry, QT_TRANSLATE_NOOP("QObject", "Retry")},
    };
    // button() gives null for a standard button that the box does not have, so the table may list
    // more than any one box uses.
    for (const auto& n : names)
        if (QAbstractButton* b = box->button(n.button))
            b->setText(QCoreApplication::translate("QObject", n.text));
    // Buttons carry words only: the platform's glyphs do not follow the program's look.
    for (QAbstractButton* b : box->buttons())
        b->setIcon(QIcon());
}

// The window a prompt stands on: the one asked for, unless a modal window that it does not
// lie in holds the program's input (a dialog opened meanwhile). Then the prompt stands on
// that window, so the window manager stacks it above: it is what the user must answer.
QWidget* standingParent(QWidget* asked)
{
    // For example, if the main window is asked for while a settings dialog is modal, the main
    // window is not inside that dialog, so the dialog becomes the parent. A widget inside the
    // dialog is kept as asked.
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible() || (asked && within(asked, modal)))
        return asked;
    return modal;
}

// Once shown, a prompt comes to the front and takes the focus.
void bringToFront(QWidget* prompt)
{
    // Callers start this before exec(): the zero timer can fire only once the dialog's own loop
    // runs, when the window is already shown. With the prompt as context object, the call is
    // dropped if the prompt is destroyed first.
    QTimer::singleShot(0, prompt, [prompt] {
        prompt->raise();
        prompt->activateWindow();
    });
}

// Builds the box on the stack and blocks until it is answered. The check box belongs to the
// message box, so its state must be read before this function returns.
PromptAnswer showMessage(const PromptRequest& request)
{
    QMessageBox box(request.icon, request.title, request.text, request.buttons, standingParent(request.parent));
    nameStandardButtons(&box);
    if (request.defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(request.defaultButton);
    QCheckBox* check = nullptr;
    if (!request.checkBoxText.isEmpty()) {
        check = new QCheckBox(request.checkBoxText, &box);
        check->setChecked(request.checkBoxChecked);
        box.setCheckBox(check);
        // Connected after the initial state is set, so presetting the check box does not count as
        // a toggle.
        if (request.onCheckToggled)
            QObject::connect(check, &QCheckBox::toggled, &box, request.onCheckToggled);
    }
    PromptAnswer answer;
    QPointer<QMessageBox> shown(&box);
    // Declared after the box and therefore destroyed before it: the registration never outlasts
    // the dialog it closes.
    const Prompts::OpenPrompt open(request.parent, [shown] { closeDialog(shown.data()); });
    bringToFront(&box);
    answer.button = box.exec();
    answer.checked = check && check->isChecked();
    return answer;
}

// Blocks in a file dialog set up for the request's kind and returns the first selected path. On
// rejection the path keeps its default, an empty string, which is how callers recognise a cancel.
PromptAnswer showFileDialog(const PromptRequest& request)
{
    QFileDialog dialog(request.parent, request.title, request.directory, request.filter);
    dialog.setOptions(request.options);
    switch (request.kind) {
    case PromptKind::SaveFile:
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        break;
    case PromptKind::Directory:
        dialog.setFileMode(QFileDialog::Directory);
        // Set after setOptions(), which replaces the whole option set and would otherwise drop
        // this flag again.
        dialog.setOption(QFileDialog::ShowDirsOnly, true);
        break;
    default:
        dialog.setFileMode(QFileDialog::ExistingFile);
        break;
    }
    QPointer<QFileDialog> shown(&dialog);
    const Prompts::OpenPrompt open(request.parent, [shown] {
        if (shown)
            shown->reject();
    });
    PromptAnswer answer;
    // value(0) yields an empty string for an empty list, where indexing would be out of range.
    if (dialog.exec() == QDialog::Accepted)
        answer.path = dialog.selectedFiles().value(0);
    return answer;
}

} // namespace

namespace Prompts {

// The returned pointer lets a caller put the earlier handler back when it is done, so
// installations can be nested.
PromptHandler* setHandler(PromptHandler* handler)
{
    PromptHandler* previous = installedHandler();
    installedHandler() = handler;
    return previous;
}

PromptHandler* handler()
{
    return installedHandler();
}

PromptAnswer ask(const PromptRequest& request)
{
    // Tested before the handler, so an installed handler is not asked either once the program is
    // ending.
    if (endingFlag())
        return safeAnswer(request);
    if (PromptHandler* h = installedHandler())
        return h->answer(request);
    return showDialog(request);
}

// Only builds the dialog; showing and deleting it is left to the caller. The button handlers keep
// the `pressed` pointer, so the string must live as long as the dialog can be clicked.
QDialog* buildPictureDialog(const PromptRequest& request, QString* pressed)
{
    auto* dialog = new QDialog(standingParent(request.parent));
    dialog->setWindowFlags(dialog->windowFlags() & ~Qt::WindowContextHelpButtonHint);
    // Only a null title is replaced by the application name; an empty but non-null one is kept as
    // given.
    dialog->setWindowTitle(request.title.isNull() ? QCoreApplication::applicationName() : request.title);
    auto* column = new QVBoxLayout(dialog);
    auto* picture = new QLabel(dialog);
    picture->setObjectName(QStringLiteral("picture"));
    picture->setPixmap(QPixmap(request.imagePath));
    picture->setScaledContents(true);
    // Equal minimum and maximum fix the label's size, and the scaled contents stretch the picture
    // to it. With a zero or negative side the label follows the picture's own size.
    if (request.imageSize.width() > 0 && request.imageSize.height() > 0) {
        picture->setMinimumSize(request.imageSize);
        picture->setMaximumSize(request.imageSize);
    }
    column->addWidget(picture);
    auto* row = new QHBoxLayout;
    if (!request.checkBoxText.isEmpty()) {
        auto* check = new QCheckBox(request.checkBoxText, dialog);
        check->setChecked(request.checkBoxChecked);
        if (request.onCheckToggled)
            QObject::connect(check, &QCheckBox::toggled, dialog, request.onCheckToggled);
        row->addWidget(check);
    }
    row->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    if (request.choices.isEmpty()) {
        auto* ok = new QPushButton(QCoreApplication::translate("QObject", "OK"), dialog);
        ok->setMinimumWidth(60);
        QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::close);
        row->addWidget(ok);
    } else {
        for (const QString& text : request.choices) {
            auto* button = new QPushButton(text, dialog);
            // The text is captured by value because the request may be gone by the time a button
            // of a non-blocking dialog is clicked.
            QObject::connect(button, &QPushButton::clicked, dialog, [dialog, pressed, text] {
                if (pressed)
                    *pressed = text;
                dialog->close();
            });
            row->addWidget(button);
        }
    }
    column->addLayout(row);
    return dialog;
}

PromptAnswer showDialog(const PromptRequest& request)
{
    PromptAnswer answer;
    switch (request.kind) {
    case PromptKind::Message:
        return showMessage(request);
    case PromptKind::Choice: {
        // Starts empty but not null, so a dialog closed without a choice can be told from the null
        // string that other paths return.
        QString pressed = QStringLiteral("");
        QDialog* dialog = buildPictureDialog(request, &pressed);
        {
            QPointer<QDialog> shown(dialog);
            const OpenPrompt open(request.parent, [shown] { closeDialog(shown.data()); });
            bringToFront(dialog);
            dialog->exec();
        }
        // Found by type, since the builder returns only the dialog; a request without check box
        // text leaves `checked` false.
        if (auto* check = dialog->findChild<QCheckBox*>())
            answer.checked = check->isChecked();
        delete dialog;
        answer.choice = pressed;
        return answer;
    }
    case PromptKind::OpenFile:
    case PromptKind::SaveFile:
    case PromptKind::Directory:
        return showFileDialog(request);
    }
    return answer;
}

namespace {

// The file dialog helpers share this path through ask(), so handlers and the ending flag apply to
// them too.
QString askPath(PromptKind kind, QWidget* parent, const QString& caption, const QString& directory,
                const QString& filter)
{
    PromptRequest request;
    request.kind = kind;
    request.parent = parent;
    request.title = caption;
    request.directory = directory;
    request.filter = filter;
    return ask(request).path;
}

} // namespace

QString openFileName(QWidget* parent, const QString& caption, const QString& directory, const QString& filter)
{
    return askPath(PromptKind::OpenFile, parent, caption, directory, filter);
}

QString saveFileName(QWidget* parent, const QString& caption, const QString& directory, const QString& filter)
{
    return askPath(PromptKind::SaveFile, parent, caption, directory, filter);
}

QString existingDirectory(QWidget* parent, const QString& caption, const QString& directory)
{
    return askPath(PromptKind::Directory, parent, caption, directory, QString());
}

QString describe(const PromptRequest& request)
{
    // The two-argument arg() replaces both places in one pass, so a "%1" inside the title stays as
    // it is. A message titled Save with the text Keep? gives: message "Save": "Keep?".
    QString s = QStringLiteral("%1 \"%2\"").arg(QLatin1String(kindName(request.kind)), request.title);
    if (!request.text.isEmpty())
        s += QStringLiteral(": \"%1\"").arg(request.text);
    if (!request.choices.isEmpty())
        s += QStringLiteral(" [%1]").arg(request.choices.join(QStringLiteral(", ")));
    return s;
}

void setEnding(bool ending)
{
    endingFlag() = ending;
}

bool ending()
{
    return endingFlag();
}

// The check box keeps the state it was requested with, as nobody has toggled it. For Yes and No
// the answer is No; a box with none of the listed buttons, such as Yes alone, gives 0.
PromptAnswer safeAnswer(const PromptRequest& request)
{
    PromptAnswer answer;
    answer.checked = request.checkBoxChecked;
    if (request.kind != PromptKind::Message)
        return answer;
    for (QMessageBox::StandardButton b : {QMessageBox::Cancel, QMessageBox::No, QMessageBox::Close, QMessageBox::Ok})
        if (request.buttons.testFlag(b)) {
            answer.button = b;
            break;
        }
    return answer;
}

// Handles one window per call, the active modal one; with nested dialogs the caller has to call
// again for the next.
bool dismissOpen()
{
    QWidget* open = QApplication::activeModalWidget();
    if (!open)
        return false;
    if (auto* box = qobject_cast<QMessageBox*>(open)) {
        // a box closes through its escape button; one without such a button is rejected
        box->close();
        if (box->isVisible())
            box->done(QDialog::Rejected);
    } else if (auto* dialog = qobject_cast<QDialog*>(open)) {
        dialog->reject();
    } else {
        open->close();
    }
    // one that refuses still goes: hiding ends its modal loop
    if (open->isVisible())
        open->hide();
    return true;
}

OpenPrompt::OpenPrompt(QWidget* parent, std::function<void()> close)
    : parent_(parent)
    , close_(std::move(close))
{
    openPrompts().push_back(this);
}

OpenPrompt::~OpenPrompt()
{
    auto& open = openPrompts();
    // Removed by address instead of popped from the end, so registrations may end in any order.
    open.erase(std::remove(open.begin(), open.end(), this), open.end());
}

int closeWithin(QWidget* owner)
{
    if (!owner)
        return 0;
    // Closing one can end others (and their registrations) as its asker unwinds: pick the
    // next one to close afresh each time, newest first.
    int closed = 0;
    for (;;) {
        OpenPrompt* next = nullptr;
        // Fetched anew each round, because the previous close may have changed the list and made
        // its iterators invalid.
        const auto& open = openPrompts();
        for (auto it = open.rbegin(); it != open.rend(); ++it) {
            // A parent destroyed meanwhile reads as null here, and such a prompt no longer matches
            // any owner.
            QWidget* parent = (*it)->parent_.data();
            if (!(*it)->closed_ && within(parent, owner)) {
                next = *it;
                break;
            }
        }
        if (!next)
            return closed;
        // Marked before the call: the prompt stays registered until its asker's nested loop
        // returns, so without the mark the search would pick it again forever. `next` is not
        // touched after close_, which may have ended it.
        next->closed_ = true;
        ++closed;
        if (next->close_)
            next->close_();
    }
}

} // namespace Prompts
