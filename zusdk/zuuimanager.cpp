/*
 * Forwards user interface requests to the application's host and main window, and wraps Qt docks,
 * menus, actions and progress in small objects. Manager calls reach the host through the
 * application pointer given at construction, while DockPanel and ProgressBar find it through the
 * application singleton. With no host, most calls do nothing or return null, false or 0. A
 * DockPanel gets its Qt dock in setWidget(), so that call comes before titling, docking or tabbing
 * it. Qt widgets may be destroyed by their parent window first, so wrappers hold docks and menus
 * in QPointers.
 */
#include "zusdk/zuuimanager.h"

#include "zusdk/zuapplication.h"
#include "zusdk/zuhost.h"

#include <QAction>
#include <QDockWidget>
#include <QMainWindow>
#include <QMap>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QShortcut>

namespace {
// Looked up on each call rather than cached, so the result follows the application's current host
// and is null when there is none.
zusdk::ZUHost* currentHost()
{
    ZUApplication* app = ZUApplication::instance();
    return app ? app->host() : nullptr;
}
}  // namespace

// ---- ZUHost defaults

QSettings* zusdk::ZUHost::settingsStore()
{
    // With this null, ZUSettings drops its writes and its reads return false.
    return nullptr;
}

QShortcut* zusdk::ZUHost::createShortcut(QWidget*, std::function<QString()>, const QKeySequence&)
{
    // ZUUIManager::addShortcut() tests for this null before it connects the action.
    return nullptr;
}

QDockWidget* zusdk::ZUHost::createDockWidget(QWidget* window)
{
    // The window becomes the parent and deletes the dock with itself; DockPanel's QPointer then
    // turns null.
    return new QDockWidget(window);
}
void zusdk::ZUHost::setDockTitle(QDockWidget* dock, const QString& title)
{
    dock->setWindowTitle(title);
}
void zusdk::ZUHost::setDockIcon(QDockWidget*, const QString&) {}
int zusdk::ZUHost::messageBox(const QString&, int, QWidget*)
{
    return 0;
}
int zusdk::ZUHost::rememberedMessageBox(const QString&, const QString&, int, QWidget*)
{
    // The same 0 that ZUUIManager returns when there is no host.
    return 0;
}
void zusdk::ZUHost::showStatusMessage(const QString&, int, bool, bool) {}
void zusdk::ZUHost::beginProgress() {}
void zusdk::ZUHost::endProgress() {}
void zusdk::ZUHost::setProgressValue(int) {}
void zusdk::ZUHost::showSearchingHint(const QString&, QWidget*, int) {}
void zusdk::ZUHost::hideSearchingHint() {}

// The maps only look things up and own nothing. Menus given to addMenu() and panels given to
// addDockPanel() stay the caller's and must outlive their use here; the manager deletes just the
// progress bar and the wrappers.
class ZUUIManagerPrivate : public ZUDPtr
{
public:
    ZUApplication* app = nullptr;
    QMap<QString, Menu*> menus;
    QMap<QString, DockPanel*> docks;
    ProgressBar* progress = nullptr;
    QObject* contactEdit = nullptr;
    QList<Menu*> wrappers;  // made by menu() around the window's own menus
    zusdk::ZUHost* host() const { return app ? app->host() : nullptr; }
    // Null also when the host's main window is not a QMainWindow, so callers must test the result
    // before docking or adding menus.
    QMainWindow* window() const { return host() ? qobject_cast<QMainWindow*>(host()->mainWindow()) : nullptr; }
};

class DockPanelPrivate : public ZUDPtr
{
public:
    QList<DockPanel::IDelegate*> delegates;
    // Becomes null by itself when the window deletes the dock, so ~DockPanel() does not delete it
    // twice.
    QPointer<QDockWidget> dock;
    QString name;
};

class MenuPrivate : public ZUDPtr
{
public:
    QPointer<QMenu> menu;
    QList<MenuItem*> items;
};

class MenuItemPrivate : public ZUDPtr
{
public:
    // Made without a parent, so ~MenuItem() has to delete it.
    QAction* action = new QAction(nullptr);
};

class ProgressBarPrivate : public ZUDPtr
{
public:
    int minimum = 0;
    int maximum = 100;
};

// ---- ZUUIManager

ZUUIManager::ZUUIManager(ZUApplication* app)
    : ZUQPtr(new ZUUIManagerPrivate)
{
    d_func<ZUUIManagerPrivate>()->app = app;
}

ZUUIManager::~ZUUIManager()
{
    auto* d = d_func<ZUUIManagerPrivate>();
    delete d->progress;
    // The wrapped menus belong to the window.
    for (Menu* m : d->wrappers) {
        // ~Menu() deletes the menu it holds, so the window's menu is detached first. Items added
        // through the wrapper are still deleted with it.
        m->setMenu(nullptr);
        delete m;
    }
}

void ZUUIManager::addShortcut(const ShortcutItem& item)
{
    auto* d = d_func<ZUUIManagerPrivate>();
    if (!d->host() || !item.contextWidget)
        return;
    QShortcut* s = d->host()->createShortcut(item.contextWidget, item.title, QKeySequence(item.keyCode));
    // The shortcut is also the connection's context, so the action is disconnected when the
    // shortcut is destroyed. An empty action is never connected, as calling it would throw.
    if (s && item.action) QObject::connect(s, &QShortcut::activated, s, item.action);
}

void ZUUIManager::addDockPanel(DockPanel* panel, int area)
{
    auto* d = d_func<ZUUIManagerPrivate>();
    QMainWindow* w = d->window();
    // The panel has no dock until DockPanel::setWidget() has run, so calling this earlier does
    // nothing.
    if (!panel || !w || !panel->dockWidget()) return;
    w->addDockWidget(static_cast<Qt::DockWidgetArea>(area), panel->dockWidget());
    d->docks.insert(panel->name(), panel);
    // When the window has a menu with the object name "dockPanels", it gets the dock's own show
    // and hide action.
    if (QMenu* panels = w->findChild<QMenu*>(QStringLiteral("dockPanels")))
        panels->addAction(panel->dockWidget()->toggleViewAction());
}

void ZUUIManager::addMenu(const QString& name, Menu* menu)
{
    auto* d = d_func<ZUUIManagerPrivate>();
    QMainWindow* w = d->window();
    if (!menu || !menu->menu() || !w) return;
    QMenuBar* bar = w->menuBar();
    QMenu* help = w->findChild<QMenu*>(QStringLiteral("Help"));
    // New menus go just before the menu with the object name "Help", which keeps it last; without
    // one they go at the end of the bar.
    if (help)
        bar->insertMenu(help->menuAction(), menu->menu());
    else
        bar->addMenu(menu->menu());
    d->menus.insert(name, menu);
}

void ZUUIManager::addSettingsPanel(ISettingsPanel* panel)
{
    auto* d = d_func<ZUUIManagerPrivate>();
    if (d->host()) d->host()->addSettingsPanel(panel);
}

void ZUUIManager::removeSettingsPanel(ISettingsPanel* panel)
{
    auto* d = d_func<ZUUIManagerPrivate>();
    if (d->host()) d->host()->removeSettingsPanel(panel);
}

// The manager keeps ownership of the returned bar. The pointer is valid until the next
// createProgressBar() or releaseProgressBar(), or until the manager is destroyed.
ProgressBar* ZUUIManager::createProgressBar()
{
    auto* d = d_func<ZUUIManagerPrivate>();
    // A bar replaced by a new one is deleted, so none is left unreachable.
    delete d->progress;
    d->progress = new ProgressBar;
    if (d->host())
        d->host()->beginProgress();
    return d->progress;
}

void ZUUIManager::releaseProgressBar()
{
    auto* d = d_func<ZUUIManagerPrivate>();
    if (d->host())
        d->host()->endProgress();
    delete d->progress;
    // Cleared because createProgressBar() and the destructor delete this pointer again.
    d->progress = nullptr;
}

void ZUUIManager::showSearchingHint(const QString& text, QWidget* parent, int kind)
{
    if (zusdk::ZUHost* h = d_func<ZUUIManagerPrivate>()->host())
        h->showSearchingHint(text, parent, kind);
}

void ZUUIManager::hideSearchingHint()
{
    if (zusdk::ZUHost* h = d_func<ZUUIManagerPrivate>()->host())
        h->hideSearchingHint();
}

void ZUUIManager::enterFullScreen()
{
    auto* d = d_func<ZUUIManagerPrivate>();
    if (d->host()) d->host()->setFullScreen(true);
}

void ZUUIManager::exitFullScreen()
{
    auto* d = d_func<ZUUIManagerPrivate>();
    if (d->host()) d->host()->setFullScreen(false);
}

bool ZUUIManager::isFullScreen()
{
    auto* d = d_func<ZUUIManagerPrivate>();
    return d->host() && d->host()->isFullScreen();
}

DockPanel* ZUUIManager::dockPanel(const QString& name)
{
    return d_func<ZUUIManagerPrivate>()->docks.value(name, nullptr);
}

// Returns a menu registered under this name, or else searches the window for a QMenu with that
// object name and wraps it. The wrapper is stored, so later calls return the same Menu. Null when
// neither is found, and nothing is stored, so a later call searches again.
Menu* ZUUIManager::menu(const QString& name)
{
    auto* d = d_func<ZUUIManagerPrivate>();
    if (!d->menus.contains(name)) {
        QMainWindow* w = d->window();
        QMenu* found = nullptr;
        if (w)
            for (QMenu* m : w->findChildren<QMenu*>())
                if (m->objectName() == name) {
                    found = m;
                    break;
                }
        if (!found) return nullptr;
        auto* wrapper = new Menu;
        wrapper->setMenu(found);
        d->wrappers.append(wrapper);
        d->menus.insert(name, wrapper);
    }
    return d->menus.value(name);
}

void ZUUIManager::addToolBar(QToolBar* bar)
{
    auto* d = d_func<ZUUIManagerPrivate>();
    if (d->host()) d->host()->addToolBar(bar);
}

void ZUUIManager::insertWidget(QWidget* widget)
{
    auto* d = d_func<ZUUIManagerPrivate>();
    if (d->host()) d->host()->insertWidget(widget);
}

// Returned as the host gives it, without the QMainWindow cast that the private window() makes.
QWidget* ZUUIManager::mainWindow()
{
    auto* d = d_func<ZUUIManagerPrivate>();
    return d->host() ? d->host()->mainWindow() : nullptr;
}

QWidget* ZUUIManager::captureForm()
{
    auto* d = d_func<ZUUIManagerPrivate>();
    return d->host() ? d->host()->captureForm() : nullptr;
}

int ZUUIManager::rememberedMessageBox(const QString& key, const QString& text, int type, QWidget* parent)
{
    zusdk::ZUHost* h = d_func<ZUUIManagerPrivate>()->host();
    return h ? h->rememberedMessageBox(key, text, type, parent) : 0;
}

int ZUUIManager::messageBox(const QString& text, int type, QWidget* parent)
{
    zusdk::ZUHost* h = d_func<ZUUIManagerPrivate>()->host();
    return h ? h->messageBox(text, type, parent) : 0;
}

void ZUUIManager::showStatusMessage(const QString& text, int type, bool animate, bool autoReset)
{
    if (zusdk::ZUHost* h = d_func<ZUUIManagerPrivate>()->host())
        h->showStatusMessage(text, type, animate, autoReset);
}

void ZUUIManager::setContactEditWidget(QObject* widget)
{
    // Only the pointer is kept; the manager neither deletes the object nor notices its
    // destruction.
    d_func<ZUUIManagerPrivate>()->contactEdit = widget;
}

QObject* ZUUIManager::contactEditWidget()
{
    return d_func<ZUUIManagerPrivate>()->contactEdit;
}

void ZUUIManager::splitDockWidget(DockPanel* first, DockPanel* second, int orientation)
{
    if (!first || !second || !first->dockWidget() || !second->dockWidget()) return;
    Qt::Orientation o;
    if (orientation == 1)
        o = Qt::Horizontal;
    else if (orientation == 2)
        o = Qt::Vertical;
    else
        return;
    // The main window is found as the first dock's parent, so nothing happens when that parent is
    // not a QMainWindow.
    if (auto* w = qobject_cast<QMainWindow*>(first->dockWidget()->parentWidget()))
        w->splitDockWidget(first->dockWidget(), second->dockWidget(), o);
}

// ---- DockPanel

DockPanel::DockPanel(const QString& name)
    : ZUQPtr(new DockPanelPrivate)
{
    d_func<DockPanelPrivate>()->name = name;
}

DockPanel::~DockPanel()
{
    // The private part is still alive here, because the base destructor deletes it only after this
    // body. Deleting the dock also deletes the widget placed in it.
    delete d_func<DockPanelPrivate>()->dock.data();
}

// Creates the Qt dock, through the host if there is one, and otherwise as a plain dock without a
// parent. setTitle(), setIcon(), tabifyWith() and ZUUIManager::addDockPanel() do nothing before
// this.
bool DockPanel::setWidget(QWidget* widget)
{
    auto* d = d_func<DockPanelPrivate>();
    zusdk::ZUHost* host = currentHost();
    QWidget* window = host ? host->mainWindow() : nullptr;
    d->dock = host ? host->createDockWidget(window) : new QDockWidget(window);
    d->dock->setObjectName(d->name);
    d->dock->setWidget(widget);
    // Using the dock as context ends the connection when the dock is destroyed.
    QObject::connect(d->dock.data(), &QDockWidget::visibilityChanged, d->dock.data(), [this](bool visible) {
        // Iterates over a copy, so a delegate may add or remove delegates from inside its callback
        // without disturbing the loop.
        const QList<IDelegate*> copy = d_func<DockPanelPrivate>()->delegates;
        for (IDelegate* x : copy) {
            if (visible)
                x->OnDockPanelShown(this);
            else
                x->OnDockPanelHidden(this);
        }
    });
    return true;
}

void DockPanel::setTitle(const QString& title)
{
    QDockWidget* dock = d_func<DockPanelPrivate>()->dock.data();
    if (!dock)
        return;
    if (zusdk::ZUHost* host = currentHost())
        host->setDockTitle(dock, title);
    else
        dock->setWindowTitle(title);
}

void DockPanel::setIcon(const QString& iconPath)
{
    QDockWidget* dock = d_func<DockPanelPrivate>()->dock.data();
    zusdk::ZUHost* host = currentHost();
    if (dock && host)
        host->setDockIcon(dock, iconPath);
}

void DockPanel::tabifyWith(DockPanel* other)
{
    auto* d = d_func<DockPanelPrivate>();
    if (!other || !d->dock || !other->dockWidget()) return;
    auto* w = qobject_cast<QMainWindow*>(d->dock->parentWidget());
    ZUApplication* app = ZUApplication::instance();
    if (!w || !app || !app->uiManager()) return;
    // The other dock must be in the window before it can be tabbed, so it first goes into this
    // dock's area. Going through the manager also registers it by name and adds its toggle action.
    app->uiManager()->addDockPanel(other, w->dockWidgetArea(d->dock));
    w->tabifyDockWidget(d->dock, other->dockWidget());
}

// Rejects null and duplicates, so a delegate is told once per change. The panel does not own
// delegates; remove one before destroying it while the panel lives.
bool DockPanel::addDelegate(IDelegate* delegate)
{
    auto* d = d_func<DockPanelPrivate>();
    if (!delegate || d->delegates.contains(delegate)) return false;
    d->delegates.append(delegate);
    return true;
}

void DockPanel::removeDelegate(IDelegate* delegate)
{
    d_func<DockPanelPrivate>()->delegates.removeOne(delegate);
}

QString DockPanel::name() const
{
    return d_func<DockPanelPrivate>()->name;
}

QDockWidget* DockPanel::dockWidget() const
{
    return d_func<DockPanelPrivate>()->dock.data();
}

// ---- Menu, MenuItem, ProgressBar

Menu::Menu()
    : ZUQPtr(new MenuPrivate)
{
}

Menu::~Menu()
{
    auto* d = d_func<MenuPrivate>();
    // Items go before the menu. Each deletes its QAction, which takes itself out of the QMenu, and
    // the menu pointer may already be null if its window deleted it.
    qDeleteAll(d->items);
    d->items.clear();
    delete d->menu.data();
}

void Menu::setMenu(QMenu* menu)
{
    d_func<MenuPrivate>()->menu = menu;
}

QMenu* Menu::menu() const
{
    return d_func<MenuPrivate>()->menu.data();
}

// Takes ownership of the item, which ~Menu() deletes. Call setMenu() first, since the action is
// put into the menu only here.
void Menu::addItem(MenuItem* item)
{
    auto* d = d_func<MenuPrivate>();
    if (!item) return;
    if (d->menu) d->menu->addAction(item->action());
    d->items.append(item);
}

MenuItem::MenuItem()
    : ZUQPtr(new MenuItemPrivate)
{
}

MenuItem::~MenuItem()
{
    delete d_func<MenuItemPrivate>()->action;
}

void MenuItem::setText(const QString& text) { action()->setText(text); }
void MenuItem::setEnabled(bool on) { action()->setEnabled(on); }
void MenuItem::setVisible(bool on) { action()->setVisible(on); }

void MenuItem::setTriggeredHandler(std::function<void()> handler)
{
    QObject::connect(action(), &QAction::triggered, action(), [handler](bool) {
        // Calling an empty std::function would throw, so an empty handler is skipped.
        if (handler) handler();
    });
}

QAction* MenuItem::action() const
{
    return d_func<MenuItemPrivate>()->action;
}

ProgressBar::ProgressBar()
    : ZUQPtr(new ProgressBarPrivate)
{
}

ProgressBar::~ProgressBar() = default;

void ProgressBar::setValue(int value)
{
    auto* d = d_func<ProgressBarPrivate>();
    // Converts to float before dividing, as integer division would give 0 for values below the
    // maximum. With the range 0 to 100, value 50 gives 0.5 and then 50. The cast drops any
    // fraction, and values outside the range are not clamped.
    const float percent = float(value - d->minimum) / float(d->maximum - d->minimum) * 100.0f;
    if (zusdk::ZUHost* host = currentHost())
        host->setProgressValue(static_cast<int>(percent));
}
