#pragma once
#include "zusdk/zuqptr.h"

#include <QList>
#include <QString>
#include <functional>

class QDockWidget;
class QMenu;
class QObject;
class QToolBar;
class QWidget;
class ZUApplication;
class DockPanel;
class Menu;
class MenuItem;
class ProgressBar;

// A shortcut a module registers: what runs, where it lives, its title in the shortcut
// list and its default key (a key with modifier flags).
struct ShortcutItem
{
    std::function<void()> action;
    QWidget* contextWidget = nullptr;
    std::function<QString()> title;
    int keyCode = 0;
};

// A module's page in the settings dialog.
class ISettingsPanel
{
public:
    virtual QWidget* widget() = 0;
    virtual void loadSettings() = 0;
    virtual void closeWidget() = 0;
    virtual bool applySettings() = 0;
    virtual QString title() = 0;
    virtual ~ISettingsPanel() = default;
};

// How modules add docks, menus, tool bars, shortcuts, settings pages, progress and
// message boxes to the main window.
class ZUUIManager : public ZUQPtr
{
public:
    explicit ZUUIManager(ZUApplication* app);
    ~ZUUIManager() override;

    void addShortcut(const ShortcutItem& item);
    void addDockPanel(DockPanel* panel, int area);
    void addMenu(const QString& name, Menu* menu);
    void addSettingsPanel(ISettingsPanel* panel);
    void removeSettingsPanel(ISettingsPanel* panel);
    ProgressBar* createProgressBar();
    void releaseProgressBar();
    void showSearchingHint(const QString& text, QWidget* parent, int kind);
    void hideSearchingHint();
    void enterFullScreen();
    void exitFullScreen();
    bool isFullScreen();
    DockPanel* dockPanel(const QString& name);
    Menu* menu(const QString& name);
    void addToolBar(QToolBar* bar);
    void insertWidget(QWidget* widget);
    QWidget* mainWindow();
    QWidget* captureForm();
    int rememberedMessageBox(const QString& key, const QString& text, int type, QWidget* parent = nullptr);
    int messageBox(const QString& text, int type, QWidget* parent = nullptr);
    void showStatusMessage(const QString& text, int type, bool animate, bool autoReset);
    void setContactEditWidget(QObject* widget);
    QObject* contactEditWidget();
    // Orientation 1 horizontal, 2 vertical; anything else does nothing.
    void splitDockWidget(DockPanel* first, DockPanel* second, int orientation);
};

// A dock window of a module.
class DockPanel : public ZUQPtr
{
public:
    class IDelegate
    {
    public:
        virtual void OnDockPanelHidden(DockPanel*) {}
        virtual void OnDockPanelShown(DockPanel*) {}
        virtual ~IDelegate() = default;
    };
    explicit DockPanel(const QString& name);
    ~DockPanel() override;
    bool setWidget(QWidget* widget);
    void setTitle(const QString& title);
    void setIcon(const QString& iconPath);
    void tabifyWith(DockPanel* other);
    bool addDelegate(IDelegate* delegate);
    void removeDelegate(IDelegate* delegate);
    QString name() const;
    QDockWidget* dockWidget() const;
};

class Menu : public ZUQPtr
{
public:
    Menu();
    ~Menu() override;
    void setMenu(QMenu* menu);
    QMenu* menu() const;
    void addItem(MenuItem* item);
};

class MenuItem : public ZUQPtr
{
public:
    MenuItem();
    ~MenuItem() override;
    void setText(const QString& text);
    void setEnabled(bool on);
    void setVisible(bool on);
    void setTriggeredHandler(std::function<void()> handler);
    class QAction* action() const;
};

class ProgressBar : public ZUQPtr
{
public:
    ProgressBar();
    ~ProgressBar() override;
    void setValue(int value);
};
