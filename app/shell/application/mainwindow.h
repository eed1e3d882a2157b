#pragma once
#include "app/shell/ytlayoutmanager.h"

#include <QByteArray>
#include <QMainWindow>
#include <QPointer>
#include <QSize>
#include <functional>
#include <list>
#include <memory>

class FloatLabel;
class QActionGroup;
#include <QDialog>
class QComboBox;
class QMimeData;
class QLineEdit;
class QMenu;
class QSignalMapper;
class YTMotionCaptureForm;
class YTStatusBar;
class YtAppCommMsgHandler;

// The record the window captures and applies; the layout manager stores it per layout.
using WindowLayoutState = LayoutContent;

// The program's main window: the capture form in the centre, docks and tool bars of the
// modules around it, File, Window and Help, the window layouts, full screen, recent
// files, dropped recordings, the quick-start guide and the steps of closing.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    void completeMenus();
    void restoreLayoutLater();
    void setFullScreen(bool on);
    bool isFullScreen() const { return fullScreen_; }
    void addToolBar(QToolBar* bar);
    YTMotionCaptureForm* captureForm() const { return form_; }
    bool isClosed() const { return closed_; }
    YTLayoutManager* layoutManager() const { return layouts_; }
    YTStatusBar* statusBarWidget() const { return statusBar_; }
    YtAppCommMsgHandler* quickStartHandler() const { return quickStart_; }
    FloatLabel* floatLabel() const;

    // Layouts.
    void captureWindowState(WindowLayoutState& state) const;
    void applyWindowState(const WindowLayoutState& state);
    // Shrinks the bottom docks when they leave the 3D view less than kSceneShare of the
    // window's height (layouts are stored in pixels, often for a larger window).
    void keepSceneRoom();
    static constexpr double kSceneShare = 0.45;
    void nextLayout();
    void previousLayout();
    void resetCurrentLayout();
    void reapplyCurrentLayout();
    void saveLayoutOnClose();
    void checkLayoutAction(int id);
    // The dialogs of "&New Layout" and "Dele&te Layout" while they run (tests).
    QDialog* layoutDialog() const { return layoutDialog_; }
    void acceptLayoutName();
    void deleteChosenLayout();
    // Resets every layout without asking (Help > Reset > Layout asks first).
    void resetLayouts();

signals:
    void OnFullScreen(bool on);
    void sigCtrlKeyUp();

public slots:
    void OnUpdateRecentFileMenu();
    void OnUpdateRecentWorkDirectoryMenu();
    void OnTranslate();
    void ShowQuickStartGuide();
    void ShowWelcome();
    void OnFileOpen();
    void OnOpenDirectory();
    void OnSettings();
    void OnExit();
    void OnOpenRecentFile(const QString& path);
    void OnOpenRecentWorkDirectory(const QString& directory);
    void OnStyle(int style);
    void OnLayout(int id);
    void OnNewLayout();
    void OnDeleteLayout();
    void OnResetSettings();
    void OnResetLayout();
    void OnOpenDemoFile();
    void OnOpenBodies();
    void OnOpenBoneMapGenerator();
    void OnShowModeDiagram();
    void OnAbout();
    void OnStatusBar(bool visible);

    // True when the actor list holds an actor fed by a connected device.
    static bool hasDeviceActor();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildMenus();
    QAction* addTranslated(QMenu* menu, const char* source, const std::function<void()>& handler = {});
    void retranslated(std::function<void()> f);
    QAction* makeLayoutAction(int id, const QString& name);
    void leaveFullScreen();
    void holdDocksUntilSettled(bool hold);
    void restoreDocks(const QByteArray& docksState);
    static QString droppedRawFile(const QMimeData* data);

    YTMotionCaptureForm* form_ = nullptr;
    QMenuBar* menuBar_ = nullptr;
    QMenu* recentFiles_ = nullptr;
    QMenu* recentDirectories_ = nullptr;
    QMenu* windowMenu_ = nullptr;
    QMenu* fileMenu_ = nullptr;
    QMenu* helpMenu_ = nullptr;
    QMenu* layoutMenu_ = nullptr;
    QActionGroup* layoutGroup_ = nullptr;
    QAction* layoutBefore_ = nullptr;
    QAction* statusBarAction_ = nullptr;
    QAction* resetSettingsAction_ = nullptr;
    QSignalMapper* recentFileMapper_ = nullptr;
    QSignalMapper* recentDirectoryMapper_ = nullptr;
    QSignalMapper* styleMapper_ = nullptr;
    QSignalMapper* layoutMapper_ = nullptr;
    YTStatusBar* statusBar_ = nullptr;
    YTLayoutManager* layouts_ = nullptr;
    WindowLayoutState saved_;
    // The window's size when full screen was entered, and whether the docks are laid again
    // at that size while the way out of full screen goes on.
    QSize savedSize_;
    bool docksHeld_ = false;
    QObject* userInput_ = nullptr;
    YtAppCommMsgHandler* quickStart_ = nullptr;
    bool switching_ = false;
    bool fullScreen_ = false;
    std::list<std::unique_ptr<std::function<void()>>> retranslation_;
    bool closed_ = false;
    // Deletes itself when closed; a new one is made at the next full screen.
    QPointer<FloatLabel> floatLabel_;
    QPointer<QDialog> layoutDialog_;
    QLineEdit* layoutNameEdit_ = nullptr;
    QComboBox* layoutCombo_ = nullptr;
};
