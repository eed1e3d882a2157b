#pragma once
#include "zusdk/zuhost.h"

class YTShortCutManager;

// The module SDK's host services over the shell's context (shellContext()): its settings,
// message and status services, shortcut table and dock style. What is missing from the
// context at the time of a call is skipped.
class ShellHost : public zusdk::ZUHost
{
public:
    // The shortcut table that createShortcut uses (the context's by default).
    virtual YTShortCutManager* shortcutManager();

    QSettings* settingsStore() override;
    QShortcut* createShortcut(QWidget* context, std::function<QString()> title, const QKeySequence& key) override;
    QDockWidget* createDockWidget(QWidget* window) override;
    void setDockTitle(QDockWidget* dock, const QString& title) override;
    void setDockIcon(QDockWidget* dock, const QString& iconPath) override;
    int messageBox(const QString& text, int type, QWidget* parent) override;
    int rememberedMessageBox(const QString& key, const QString& text, int type, QWidget* parent) override;
    void showStatusMessage(const QString& text, int type, bool animate, bool autoReset) override;
    void beginProgress() override;
    void endProgress() override;
    void setProgressValue(int percent) override;
    void showSearchingHint(const QString& text, QWidget* parent, int kind) override;
    void hideSearchingHint() override;
};
