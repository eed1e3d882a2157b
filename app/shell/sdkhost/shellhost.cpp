/*
 * Forwards the SDK's host calls to the shell's own services. No manager is cached: the calls that
 * need one look it up in shellContext() again, so a manager that appears, changes or goes during a
 * run is noticed at the next call. With no manager, calls that return a value give null or 0 and
 * the others do nothing; the dock methods need no manager.
 */
#include "app/shell/sdkhost/shellhost.h"

#include "app/shell/feedback/ytguimanager.h"
#include "app/shell/shellcontext.h"
#include "app/shell/widgets/ytdockwidget.h"
#include "app/shell/ytshortcutmanager.h"

#include <QKeySequence>
#include <QShortcut>
#include <utility>

namespace {
YTGuiManager* guiManager()
{
    return shellContext().guiManager;
}
}  // namespace

YTShortCutManager* ShellHost::shortcutManager()
{
    return shellContext().shortcutManager;
}

QSettings* ShellHost::settingsStore()
{
    return shellContext().settings;
}

QShortcut* ShellHost::createShortcut(QWidget* context, std::function<QString()> title, const QKeySequence& key)
{
    // Goes through the virtual shortcutManager, so a subclass can supply another table; callers
    // must expect null when there is none.
    YTShortCutManager* shortcuts = shortcutManager();
    return shortcuts ? shortcuts->createShortcut(context, std::move(title), key) : nullptr;
}

QDockWidget* ShellHost::createDockWidget(QWidget* window)
{
    // The title starts empty; setDockTitle fills it.
    return new YTDockWidget(QString(), window);
}

void ShellHost::setDockTitle(QDockWidget* dock, const QString& title)
{
    // The cast gives null for a foreign dock and for a null one, so dock is tested again before
    // the plain title is set.
    if (auto* own = qobject_cast<YTDockWidget*>(dock))
        own->setTitle(title);
    else if (dock)
        dock->setWindowTitle(title);
}

void ShellHost::setDockIcon(QDockWidget* dock, const QString& iconPath)
{
    // A dock of another type is left unchanged.
    if (auto* own = qobject_cast<YTDockWidget*>(dock))
        own->setIcon(iconPath);
}

int ShellHost::messageBox(const QString& text, int type, QWidget* parent)
{
    YTGuiManager* g = guiManager();
    return g ? g->messageBox(text, type, QString(), parent) : 0;
}

int ShellHost::rememberedMessageBox(const QString& key, const QString& text, int type, QWidget* parent)
{
    YTGuiManager* g = guiManager();
    return g ? g->rememberedMessageBox(key, text, type, QString(), parent) : 0;
}

void ShellHost::showStatusMessage(const QString& text, int type, bool animate, bool autoReset)
{
    if (YTGuiManager* g = guiManager())
        g->showStatusMessage(text, type, animate, autoReset);
}

void ShellHost::beginProgress()
{
    if (YTGuiManager* g = guiManager())
        g->beginProgress();
}

void ShellHost::endProgress()
{
    if (YTGuiManager* g = guiManager())
        g->endProgress();
}

void ShellHost::setProgressValue(int percent)
{
    if (YTGuiManager* g = guiManager())
        g->setProgressValue(percent);
}

void ShellHost::showSearchingHint(const QString& text, QWidget* parent, int kind)
{
    if (YTGuiManager* g = guiManager())
        g->showSearchingHint(text, parent, true, kind);
}

void ShellHost::hideSearchingHint()
{
    if (YTGuiManager* g = guiManager())
        g->hideSearchingHint();
}
