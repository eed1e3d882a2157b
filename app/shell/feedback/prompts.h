#pragma once

#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>

class QDialog;
class QWidget;

// Everything modal that asks the user goes through here: message boxes, picture
// dialogs with a choice of buttons, and the open-file, save-file and directory dialogs.
// The program shows the real Qt dialogs; tests install a handler that answers instead.

enum class PromptKind { Message, Choice, OpenFile, SaveFile, Directory };

struct PromptRequest
{
    PromptKind kind = PromptKind::Message;
    QWidget* parent = nullptr;
    QString title;        // the box's title, or the file dialog's caption
    QString text;         // message text
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    // The button that Enter or Return presses; NoButton leaves the box's own choice.
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    QString checkBoxText; // empty: no check box
    bool checkBoxChecked = false;
    // Choice: a picture above one push button per entry of `choices`.
    QString imagePath;
    QSize imageSize;
    QStringList choices;
    // Called with the new state at every toggle of the check box.
    std::function<void(bool)> onCheckToggled;
    // File dialogs.
    QString directory;
    QString filter;
    QFileDialog::Options options;
};

struct PromptAnswer
{
    int button = 0;        // Message: the standard button that closed the box
    QString choice;        // Choice: the pressed button's text, empty when closed otherwise
    bool checked = false;  // the check box's state at the end
    QString path;          // file dialogs: the chosen path, empty on cancel
};

class PromptHandler
{
public:
    virtual ~PromptHandler() = default;
    virtual PromptAnswer answer(const PromptRequest& request) = 0;
};

namespace Prompts {

// Asks through the installed handler, or with the real dialogs when none is installed.
PromptAnswer ask(const PromptRequest& request);

// Installs a handler (null: the real dialogs) and returns the one it replaces.
PromptHandler* setHandler(PromptHandler* handler);
PromptHandler* handler();

// The real dialogs.
PromptAnswer showDialog(const PromptRequest& request);

// The picture dialog: a label with the picture over a row of (check box,) spacer and
// buttons. `choices` empty gives one "OK" button that closes it. A pressed choice is
// stored in *pressed when it is given.
QDialog* buildPictureDialog(const PromptRequest& request, QString* pressed);

QString openFileName(QWidget* parent, const QString& caption, const QString& directory = QString(),
                     const QString& filter = QString());
QString saveFileName(QWidget* parent, const QString& caption, const QString& directory = QString(),
                     const QString& filter = QString());
QString existingDirectory(QWidget* parent, const QString& caption, const QString& directory = QString());

// A short description of a request for test failures and logs.
QString describe(const PromptRequest& request);

// Once the program is told to end, every later prompt takes its safe answer at once without
// showing (Cancel, else No, else Close, else OK; no choice, no path).
void setEnding(bool ending);
bool ending();
PromptAnswer safeAnswer(const PromptRequest& request);
// Answers the open modal dialog as Escape would (a message box's escape button, a dialog's
// reject); false when none is open.
bool dismissOpen();

// Closes every prompt on screen whose parent is `owner` or lies inside it, as Escape would,
// so that its asker goes on with the safe answer (the object it asked about is gone, say).
// Returns how many were closed.
int closeWithin(QWidget* owner);

// Registers, for its lifetime, how a prompt on screen is closed. The real dialogs hold one;
// so does a handler that keeps a prompt open in a nested event loop.
class OpenPrompt
{
public:
    OpenPrompt(QWidget* parent, std::function<void()> close);
    ~OpenPrompt();
    OpenPrompt(const OpenPrompt&) = delete;
    OpenPrompt& operator=(const OpenPrompt&) = delete;

private:
    friend int closeWithin(QWidget* owner);
    QPointer<QWidget> parent_;
    std::function<void()> close_;
    bool closed_ = false;
};

} // namespace Prompts
