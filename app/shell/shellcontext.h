#pragma once

class QSettings;
class QMainWindow;
class YTStatusBar;
class YTGuiManager;
class LanguageManager;
class CalibrationRunner;
class YTShortCutManager;
class YTRecentRecorder;
class HostBinding;

#include <functional>

// What the shell's services reach through the application object. The application fills
// it as it creates these objects; tests fill it with their own. Services read it at the
// moment of each call, so a field may change during a run.
struct ShellContext {
    QSettings* settings = nullptr;
    QMainWindow* mainWindow = nullptr;
    YTStatusBar* statusBar = nullptr;
    YTGuiManager* guiManager = nullptr;
    LanguageManager* languageManager = nullptr;
    // Registered by the calibration dialogs (app/shell/calibrationrunner.h).
    CalibrationRunner* calibration = nullptr;
    YTShortCutManager* shortcutManager = nullptr;
    YTRecentRecorder* recentRecorder = nullptr;
    // The device layer's listening address (app/shell/hostbinding.h).
    HostBinding* hostBinding = nullptr;
    // Runs the calibration of every candidate actor (modal).
    std::function<void()> calibrateAllActors;
};

// The program's one context.
ShellContext& shellContext();

// Puts a context in place for a scope and restores the earlier one at its end (tests).
class ShellContextScope
{
public:
    explicit ShellContextScope(const ShellContext& context);
    ~ShellContextScope();
    ShellContextScope(const ShellContextScope&) = delete;
    ShellContextScope& operator=(const ShellContextScope&) = delete;

private:
    ShellContext saved_;
};
