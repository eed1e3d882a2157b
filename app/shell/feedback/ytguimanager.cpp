/*
 * Turns the program's calls for the user's attention into prompts, status bar calls and two
 * floating windows. Questions become a PromptRequest for Prompts::ask(), with the remembered ones
 * reading and writing the shell's settings around it. The loading label and the searching hint
 * exist one at a time, held by guarded pointers because their parent windows may delete them
 * first. The hint counts its shows and needs as many hides, while the cancel callback is kept
 * apart from it so that it can be offered before the hint appears.
 */
#include "app/shell/feedback/ytguimanager.h"

#include "app/shell/feedback/hintsearchingsensors.h"
#include "app/shell/feedback/prompts.h"
#include "app/shell/feedback/ytstatusbar.h"
#include "app/shell/shellcontext.h"
#include "resources/feedback/feedback_resources.h"

#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <QMainWindow>
#include <QMovie>
#include <QSettings>

namespace {

QWidget* orMainWindow(QWidget* parent)
{
    return parent ? parent : shellContext().mainWindow;
}

struct BoxKind
{
    QMessageBox::Icon icon;
    QMessageBox::StandardButtons buttons;
    const char* title;
};

// Returns false for an unknown type and leaves *kind unset, so callers must test the result before
// using it. The title is a marked source text that still has to be translated.
bool boxKind(int type, BoxKind* kind)
{
    switch (type) {
    case 0: *kind = {QMessageBox::Information, QMessageBox::Ok, QT_TRANSLATE_NOOP("QObject", "Information")}; return true;
    case 1: *kind = {QMessageBox::Question, QMessageBox::Yes | QMessageBox::No, QT_TRANSLATE_NOOP("QObject", "Question")}; return true;
    case 2: *kind = {QMessageBox::Warning, QMessageBox::Ok, QT_TRANSLATE_NOOP("QObject", "Warning")}; return true;
    case 3: *kind = {QMessageBox::Critical, QMessageBox::Ok, QT_TRANSLATE_NOOP("QObject", "Error")}; return true;
    default: return false;
    }
}

} // namespace

YTGuiManager::YTGuiManager(QObject* parent)
    : QObject(parent)
{
    initFeedbackResources();
}

YTGuiManager::~YTGuiManager()
{
    // A window already deleted by its parent reads as null here, and deleting null does nothing.
    delete m_loading;
    delete m_hint;
}

QString YTGuiManager::messageBoxKey(const QString& key)
{
    return QStringLiteral("UILayout3/GuiManager/messageBox/") + key;
}

QString YTGuiManager::imageBoxKey(const QString& key)
{
    return QStringLiteral("UILayout3/GuiManager/imageBox/") + key;
}

// Blocks until answered. An unknown type returns 0 without asking, and a null title takes the
// translated name of the type.
int YTGuiManager::messageBox(const QString& text, int type, const QString& title, QWidget* parent)
{
    BoxKind kind;
    if (!boxKind(type, &kind))
        return 0;
    PromptRequest request;
    request.kind = PromptKind::Message;
    request.parent = orMainWindow(parent);
    request.icon = kind.icon;
    request.buttons = kind.buttons;
    request.title = title.isNull() ? QCoreApplication::translate("QObject", kind.title) : title;
    request.text = text;
    return Prompts::ask(request).button;
}

// The title argument is not used: the title comes from the type. A stored true skips the box.
int YTGuiManager::rememberedMessageBox(const QString& key, const QString& text, int type, const QString&,
                                       QWidget* parent)
{
    BoxKind kind;
    if (!boxKind(type, &kind))
        return 0;
    QSettings* settings = shellContext().settings;
    const QString settingsKey = messageBoxKey(key);
    // A skipped question counts as Yes, whichever button was pressed when the check box was
    // ticked. Without settings the box is always asked.
    if (settings && settings->value(settingsKey, false).toBool())
        return type == 1 ? QMessageBox::Yes : QMessageBox::Ok;

    PromptRequest request;
    request.kind = PromptKind::Message;
    request.parent = orMainWindow(parent);
    request.icon = kind.icon;
    request.buttons = kind.buttons;
    switch (type) {
    case 0: request.title = tr("Information"); break;
    case 1: request.title = tr("Question"); break;
    case 2: request.title = tr("Warning"); break;
    default: request.title = tr("Error"); break;
    }
    request.text = text;
    request.checkBoxText = tr("Don't show this again.");
    request.checkBoxChecked = false;
    const PromptAnswer answer = Prompts::ask(request);
    // Written after every answer, so leaving the box unticked stores false.
    if (settings)
        settings->setValue(settingsKey, answer.checked);
    return answer.button;
}

QString YTGuiManager::imageBox(const QString& imagePath, const QString& title, QWidget* parent, QSize size,
                               int type, const QStringList& buttons, const QString& key, bool honourRemembered)
{
    if (type < 0 || type > 2)
        return QString();
    QSettings* settings = shellContext().settings;
    const QString settingsKey = imageBoxKey(key);
    // Here true means show, the opposite of the message box setting, and a missing value counts as
    // show.
    const bool show = settings ? settings->value(settingsKey, true).toBool() : true;
    // Without honourRemembered a suppressed box still appears, with its check box already ticked
    // so that the user can undo the choice.
    if (type == 2 && honourRemembered && !show)
        return QStringLiteral("NOSHOW");

    PromptRequest request;
    request.kind = PromptKind::Choice;
    request.parent = orMainWindow(parent);
    request.title = title.isNull() ? QCoreApplication::applicationName() : title;
    request.imagePath = imagePath;
    request.imageSize = size;
    // This dialog does not go through ask(), so neither a handler nor the ending flag affects it.
    // It has no choices and so gets the single OK button, and it deletes itself when closed.
    if (type == 0) {
        QDialog* dialog = Prompts::buildPictureDialog(request, nullptr);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->show();
        return QString();
    }
    request.choices = buttons;
    if (type == 2) {
        request.checkBoxText = tr("Don't show this again.");
        request.checkBoxChecked = !show;
        // Stored at each toggle, whichever way the dialog is closed later. The settings are looked
        // up again at that moment, and the value is inverted: ticking writes false.
        request.onCheckToggled = [settingsKey](bool checked) {
            if (QSettings* s = shellContext().settings)
                s->setValue(settingsKey, !checked);
        };
    }
    return Prompts::ask(request).choice;
}

// Without a status bar the message is dropped, and so is one of an unknown type.
void YTGuiManager::showStatusMessage(const QString& text, int type, bool animate, bool autoReset)
{
    YTStatusBar* bar = shellContext().statusBar;
    if (!bar)
        return;
    switch (type) {
    case 0: bar->message(text, animate, autoReset); break;
    case 1: bar->warning(text, animate, autoReset); break;
    case 2: bar->error(text, animate, autoReset); break;
    default: break;
    }
}

void YTGuiManager::beginProgress()
{
    if (YTStatusBar* bar = shellContext().statusBar)
        bar->beginProgress();
}

void YTGuiManager::setProgressValue(int percent)
{
    if (YTStatusBar* bar = shellContext().statusBar)
        bar->setProgressValue(percent);
}

void YTGuiManager::endProgress()
{
    if (YTStatusBar* bar = shellContext().statusBar)
        bar->endProgress();
}

// While a label is shown, further calls change nothing, not even its place or parent. Unlike the
// hint below, it is not counted: one hideLoading() ends it.
void YTGuiManager::showLoading(QWidget* parent, int x, int y, bool disableParent)
{
    if (m_loading)
        return;
    auto* label = new QLabel(orMainWindow(parent));
    label->setAttribute(Qt::WA_TranslucentBackground);
    // These flags make the label a window of its own although it has a parent, so it is positioned
    // in screen coordinates.
    label->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    label->resize(64, 64);
    auto* movie = new QMovie(QStringLiteral(":/movie/resources/movie/loading.gif"), QByteArray(), label);
    label->setMovie(movie);
    movie->start();
    label->show();
    m_loading = label;
    // Needs m_loading to be set already, since moveLoading() does nothing without it.
    moveLoading(x, y);
    if (disableParent && label->parentWidget())
        label->parentWidget()->setEnabled(false);
}

void YTGuiManager::moveLoading(int x, int y)
{
    if (!m_loading)
        return;
    QWidget* parent = m_loading->parentWidget();
    if (!parent) {
        m_loading->move(qMax(x, 0), qMax(y, 0));
        return;
    }
    // One negative coordinate is enough to centre the label; 32 is half its 64 pixel side. In an
    // 800 by 600 parent its corner goes to 368, 268.
    const QPoint local = (x < 0 || y < 0) ? QPoint(parent->width() / 2 - 32, parent->height() / 2 - 32)
                                          : QPoint(x, y);
    m_loading->move(parent->mapToGlobal(local));
}

void YTGuiManager::hideLoading()
{
    if (!m_loading)
        return;
    // Done before the delete, while the label still knows its parent. The parent is enabled even
    // when showLoading() was not asked to disable it.
    if (QWidget* parent = m_loading->parentWidget())
        parent->setEnabled(true);
    delete m_loading;
    m_loading = nullptr;
}

void YTGuiManager::showSearchingHint(const QString& text, QWidget* parent, bool disableParent, int kind, bool modal)
{
    // A repeated show only raises the count; its text, parent and kind are ignored. If the parent
    // has deleted the hint, the pointer is null and a new hint starts at 1.
    if (m_hint) {
        ++m_hint->showCount;
        return;
    }
    auto* hint = new HintSearchingSensors(orMainWindow(parent), text, kind);
    if (!modal)
        hint->setWindowModality(Qt::NonModal);
    hint->showCount = 1;
    m_hint = hint;
    // Queued: what the cancel does may close the overlay, whose button is still in its click.
    connect(
        hint, &HintSearchingSensors::cancelRequested, this, &YTGuiManager::runSearchingCancel, Qt::QueuedConnection);
    if (disableParent && hint->parentWidget())
        hint->parentWidget()->setEnabled(false);
    // After the parent: disabling it disables this window too.
    hint->setCancelOffered(bool(m_searchingCancel));
    hint->show();
    // over the middle of its parent, not where the window manager would put a new window
    placeSearchingHint(hint->parentWidget());
}

void YTGuiManager::hideSearchingHint()
{
    if (!m_hint)
        return;
    // After three shows, the first two hides lower the count to 2 and 1, and the third closes the
    // hint.
    if (--m_hint->showCount > 0)
        return;
    HintSearchingSensors* hint = m_hint;
    // Both members are cleared before the close, so code that runs during it already sees no hint
    // and no cancel offer.
    m_hint = nullptr;
    m_searchingCancel = nullptr;
    if (QWidget* parent = hint->parentWidget())
        parent->setEnabled(true);
    hint->close();
    delete hint;
}

void YTGuiManager::placeSearchingHint(QWidget* over)
{
    if (!m_hint || !over || !over->isVisible())
        return;
    // The position is worked out in screen coordinates, because `over` need not be the hint's
    // parent. A hint that is not a window of its own needs it converted to its parent's
    // coordinates.
    const QPoint centre = over->mapToGlobal(over->rect().center());
    const QPoint topLeft = centre - QPoint(m_hint->width() / 2, m_hint->height() / 2);
    QWidget* parent = m_hint->parentWidget();
    m_hint->move(m_hint->isWindow() || !parent ? topLeft : parent->mapFromGlobal(topLeft));
}

bool YTGuiManager::isSearchingHintShown() const
{
    return m_hint != nullptr;
}

void YTGuiManager::offerSearchingCancel(std::function<void()> onCancel)
{
    // Stored even when no hint is shown; showSearchingHint() reads it when it creates one.
    m_searchingCancel = std::move(onCancel);
    if (m_hint)
        m_hint->setCancelOffered(bool(m_searchingCancel));
}

void YTGuiManager::runSearchingCancel()
{
    // The callback is taken out of the member before it runs, so it may hide the hint or offer a
    // new cancel without destroying itself. A second queued click then finds nothing to call. The
    // explicit null is needed because a moved-from function has no guaranteed state.
    std::function<void()> cancel = std::move(m_searchingCancel);
    m_searchingCancel = nullptr;
    if (m_hint)
        m_hint->setCancelOffered(false);
    if (cancel)
        cancel();
}
