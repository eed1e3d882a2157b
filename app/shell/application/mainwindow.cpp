/*
 * Builds the main window around the capture form and runs its menus, layouts, full screen mode,
 * file commands and closing. A WindowLayoutState carries an arrangement: captureWindowState()
 * fills it from the window, applyWindowState() puts it back, and layouts_ stores one for each
 * layout id. Full screen keeps its own copy in saved_, which also serves when the window closes
 * before the docks have settled. Menu texts are set by closures collected in retranslation_, which
 * OnTranslate() runs at start and after each change of language. Signal mappers tie menu entries
 * to layout ids, themes and recent paths.
 */
#include "app/shell/application/mainwindow.h"
#include <algorithm>
#include <climits>
#include <functional>
#include <utility>

#include "app/shell/application/vexoapplication.h"
#include "app/shell/application/welcomedialog.h"
#include "app/shell/sdkhost/ytappcommmsghandler.h"
#include "app/shell/appcomm/appcommchannel.h"
#include "app/shell/dialogs/floatlabel.h"
#include "app/shell/dialogs/ytaboutdialog.h"
#include "app/shell/dialogs/ytsettingsdlg.h"
#include "app/shell/feedback/ytguimanager.h"
#include "app/shell/feedback/prompts.h"
#include "app/shell/feedback/ytrecentrecorder.h"
#include "app/shell/feedback/ytstatusbar.h"
#include "app/shell/keyarea.h"
#include "common/folders/ytfoldermanager.h"
#include "app/shell/languagemanager.h"
#include "app/shell/shellcontext.h"
#include "app/shell/tracelog.h"
#include "app/shell/widgets/wheelguard.h"
#include "app/shell/widgets/ytdockwidget.h"
#include "app/shell/ytsettings.h"
#include "app/shell/ytshortcutmanager.h"
#include "app/workspace/hubindicator.h"
#include "app/workspace/ytbonemapgeneratordlg.h"
#include "app/workspace/ytmotioncaptureform.h"
#include "platform/desktop/opener.h"
#include "zucore/solver/actorsmanager.h"

#include <QAction>
#include <QActionGroup>
#include <QByteArray>
#include <QEvent>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QDockWidget>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QShortcut>
#include <QStringList>
#include <QSettings>
#include <QSignalMapper>
#include <QSpacerItem>
#include <QTimer>
#include <QToolBar>
#include <QUrl>
#include <QWindow>
#include <QtAlgorithms>

#include <memory>

namespace {

// Gives the menu text, with its mnemonic, for the stored name of a built-in layout, or null for
// another name. The results are string literals, so a closure may keep the pointer for as long as
// it likes.
const char* builtInEntryText(const QString& storedName)
{
    if (storedName == QLatin1String("Full Function")) return QT_TRANSLATE_NOOP("MainWindow", "F&ull Function");
    if (storedName == QLatin1String("Editing")) return QT_TRANSLATE_NOOP("MainWindow", "&Editing");
    if (storedName == QLatin1String("Capture")) return QT_TRANSLATE_NOOP("MainWindow", "&Capture");
    if (storedName == QLatin1String("Replay and Demo")) return QT_TRANSLATE_NOOP("MainWindow", "&Replay and Demo");
    return nullptr;
}

// Looks a text up in the "MainWindow" context, the one the QT_TRANSLATE_NOOP marks name; in
// another context the lookup would give the source text back. The free functions and lambdas here
// share it.
QString trMain(const char* source)
{
    return QCoreApplication::translate("MainWindow", source);
}

// May be null, so callers test it before they show a message.
YTGuiManager* gui()
{
    return shellContext().guiManager;
}

}  // namespace

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent, Qt::WindowFlags())
{
    // buildMenus() lists the layout ids, so the manager and its default layouts have to exist
    // before it runs.
    if (!layouts_) {
        layouts_ = new YTLayoutManager(this);
        layouts_->initDefaultLayouts();
    }
    setObjectName(QStringLiteral("VexoMainWindow"));
    // Two thirds of the screen each way: 1920 x 1080 gives 1280 x 720. A stored layout with a
    // valid geometry replaces this size later.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QSize s = screen->size();
        resize(static_cast<int>(s.width() * 0.6666667f), static_cast<int>(s.height() * 0.6666667f));
    }
    // The side areas own all four corners, so the bottom docks lie between the side docks and do
    // not run under them.
    setCorner(Qt::TopLeftCorner, Qt::LeftDockWidgetArea);
    setCorner(Qt::BottomLeftCorner, Qt::LeftDockWidgetArea);
    setCorner(Qt::TopRightCorner, Qt::RightDockWidgetArea);
    setCorner(Qt::BottomRightCorner, Qt::RightDockWidgetArea);
    setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowTabbedDocks);
    // Made before buildMenus(), which takes the capture toolbar's toggle action from the form.
    form_ = new YTMotionCaptureForm(this);
    form_->setObjectName(QStringLiteral("BvhSceneWidget"));
    keyarea::mark(form_);  // the 3D view: the contact keys act here
    // Installed on the application so that it sees the events of every widget, dialogs included;
    // as a child of the window it goes when the window goes.
    qApp->installEventFilter(new WheelGuard(this));
    setCentralWidget(form_);
    // Titled before a file opens; an opened file puts its name in front.
    setWindowTitle(QGuiApplication::applicationDisplayName());
    buildMenus();
    statusBar_ = new YTStatusBar(this);
    setStatusBar(statusBar_);
    // The device indicator leads the bar's permanent widgets.
    auto* hubs = new HubIndicator(form_->hubWatch(), statusBar_);
    statusBar_->insertPermanentWidget(0, hubs);
    hubs->refresh();
    // Runs when control is back in the event loop, so docks and toolbars added straight after
    // construction can take part in the restored arrangement.
    QTimer::singleShot(0, this, [this] { reapplyCurrentLayout(); });
    // The menu entries made so far have empty texts; this first run fills them in.
    OnTranslate();
    setAcceptDrops(true);
    installEventFilter(this);
    if (VexoApplication* app = VexoApplication::instance()) app->setTheme(0);
    if (LanguageManager* lm = shellContext().languageManager)
        connect(lm, &LanguageManager::LanguageChanged, this, &MainWindow::OnTranslate);
    // The settings cannot be reset from the menu while a take is being recorded.
    connect(form_, &YTMotionCaptureForm::OnBeginRecord, this, [this] {
        if (resetSettingsAction_) resetSettingsAction_->setEnabled(false);
    });
    connect(form_, &YTMotionCaptureForm::OnEndRecord, this, [this] {
        if (resetSettingsAction_) resetSettingsAction_->setEnabled(true);
    });
}

MainWindow::~MainWindow()
{
    // An open welcome goes first: it hands the devices back to the capture form.
    qDeleteAll(findChildren<WelcomeDialog*>(QString(), Qt::FindDirectChildrenOnly));
    // The handler is created without a parent, so nothing else frees it here.
    delete quickStart_;
    quickStart_ = nullptr;
    ShellContext& ctx = shellContext();
    // The context is cleared only while it still names this window; one registered by another
    // window stays.
    if (ctx.mainWindow == this) {
        ctx.mainWindow = nullptr;
        ctx.statusBar = nullptr;
    }
    TraceLog::write(QStringLiteral("shutdown window deleted"));
}

// The closure is kept and run at each change of language. What it captures must live as long as
// the window or be guarded, as makeLayoutAction() does with a QPointer.
void MainWindow::retranslated(std::function<void()> f)
{
    retranslation_.push_back(std::make_unique<std::function<void()>>(std::move(f)));
}

// Adds an entry whose text follows the language. The text stays empty until the next
// OnTranslate(), so a caller that adds entries later sets it by hand, as completeMenus() does. The
// source pointer is kept, so it has to be a literal. The handler may be left out when the caller
// connects the action itself.
QAction* MainWindow::addTranslated(QMenu* menu, const char* source, const std::function<void()>& handler)
{
    QAction* a = menu->addAction(QString());
    retranslated([a, source] { a->setText(trMain(source)); });
    if (handler) connect(a, &QAction::triggered, this, [handler] { handler(); });
    return a;
}

void MainWindow::buildMenus()
{
    menuBar_ = new QMenuBar(this);
    menuBar_->setObjectName(QStringLiteral("MainMenuBar"));

    // File
    fileMenu_ = new QMenu(menuBar_);
    fileMenu_->setObjectName(QStringLiteral("File"));
    menuBar_->addMenu(fileMenu_);
    retranslated([this] { fileMenu_->menuAction()->setText(trMain("&File")); });
    addTranslated(fileMenu_, QT_TRANSLATE_NOOP("MainWindow", "&Open File..."), [this] { OnFileOpen(); });
    addTranslated(fileMenu_, QT_TRANSLATE_NOOP("MainWindow", "Open &Directory..."), [this] { OnOpenDirectory(); });
    recentFiles_ = fileMenu_->addMenu(QString());
    retranslated([this] { recentFiles_->setTitle(trMain("Re&cent File")); });
    recentDirectories_ = fileMenu_->addMenu(QString());
    retranslated([this] { recentDirectories_->setTitle(trMain("Recent Di&rectory")); });
    // The mapper turns the trigger of any recent entry into one call with that entry's path, so
    // refreshing the list changes only the mappings.
    recentFileMapper_ = new QSignalMapper(this);
    connect(recentFileMapper_, &QSignalMapper::mappedString, this, &MainWindow::OnOpenRecentFile);
    recentDirectoryMapper_ = new QSignalMapper(this);
    connect(recentDirectoryMapper_, &QSignalMapper::mappedString, this,
            &MainWindow::OnOpenRecentWorkDirectory);
    fileMenu_->addSeparator();
    addTranslated(fileMenu_, QT_TRANSLATE_NOOP("MainWindow", "Se&ttings..."), [this] { OnSettings(); });

    // Window
    windowMenu_ = new QMenu(menuBar_);
    menuBar_->addMenu(windowMenu_);
    retranslated([this] { windowMenu_->menuAction()->setText(trMain("Wi&ndow")); });
    styleMapper_ = new QSignalMapper(this);
    connect(styleMapper_, &QSignalMapper::mappedInt, this, &MainWindow::OnStyle);
    VexoApplication* app = VexoApplication::instance();
    if (app && app->expertMode()) {
        QMenu* style = windowMenu_->addMenu(QString());
        retranslated([style] { style->setTitle(trMain("&Style")); });
        auto* group = new QActionGroup(style);
        const char* names[3] = {QT_TRANSLATE_NOOP("MainWindow", "&Dark"), QT_TRANSLATE_NOOP("MainWindow", "L&ight"),
                                QT_TRANSLATE_NOOP("MainWindow", "&Simple")};
        // The position in names is the number that OnStyle() passes to setTheme(): 0 for Dark, 1
        // for Light, 2 for Simple. Reordering the names changes which theme an entry selects.
        // Entry 0 starts ticked to agree with the setTheme(0) in the constructor.
        for (int i = 0; i < 3; ++i) {
            QAction* a = addTranslated(style, names[i]);
            a->setCheckable(true);
            a->setChecked(i == 0);
            group->addAction(a);
            styleMapper_->setMapping(a, i);
            connect(a, &QAction::triggered, styleMapper_, QOverload<>::of(&QSignalMapper::map));
        }
    }
    layoutMenu_ = windowMenu_->addMenu(QString());
    layoutMenu_->setObjectName(QStringLiteral("LayoutMenu"));
    retranslated([this] { layoutMenu_->setTitle(trMain("&Layout")); });
    layoutGroup_ = new QActionGroup(layoutMenu_);
    layoutGroup_->setObjectName(QStringLiteral("LayoutActionGroup"));
    // One layout is ticked at a time; a click moves the tick by itself, while the shortcuts need
    // checkLayoutAction() for it.
    layoutGroup_->setExclusive(true);
    layoutMapper_ = new QSignalMapper(this);
    connect(layoutMapper_, &QSignalMapper::mappedInt, this, &MainWindow::OnLayout);
    for (int id : layouts_->layoutIds()) layoutMenu_->addAction(makeLayoutAction(id, layouts_->layoutName(id)));
    // This separator is kept because new layout entries are inserted before it, which holds them
    // above the layout commands.
    layoutBefore_ = layoutMenu_->addSeparator();
    layoutBefore_->setObjectName(QStringLiteral("LayoutBeforeAction"));
    addTranslated(layoutMenu_, QT_TRANSLATE_NOOP("MainWindow", "Re&set Current Layout"), [this] { resetCurrentLayout(); });
    addTranslated(layoutMenu_, QT_TRANSLATE_NOOP("MainWindow", "&New Layout"), [this] { OnNewLayout(); });
    addTranslated(layoutMenu_, QT_TRANSLATE_NOOP("MainWindow", "Dele&te Layout"), [this] { OnDeleteLayout(); });
    windowMenu_->addSeparator();
    QMenu* panels = windowMenu_->addMenu(QString());
    panels->setObjectName(QStringLiteral("dockPanels"));
    retranslated([panels] { panels->setTitle(trMain("&Panels")); });
    windowMenu_->addSeparator();
    windowMenu_->addAction(form_->captureToolBar()->toggleViewAction());
    statusBarAction_ = addTranslated(windowMenu_, QT_TRANSLATE_NOOP("MainWindow", "Status &Bar"));
    statusBarAction_->setObjectName(QStringLiteral("statusBarAction"));
    statusBarAction_->setCheckable(true);
    // Ticked before the connection is made, so that OnStatusBar() does not run yet:
    // QMainWindow::statusBar() would create a plain bar there, as the window's own is set only
    // after buildMenus().
    statusBarAction_->setChecked(true);
    connect(statusBarAction_, &QAction::toggled, this, &MainWindow::OnStatusBar);
    windowMenu_->addSeparator();
    addTranslated(windowMenu_, QT_TRANSLATE_NOOP("MainWindow", "Welco&me..."), [this] { ShowWelcome(); });
    if (app && app->shortcuts()) {
        YTShortCutManager* sc = app->shortcuts();
        // The label is given as a function, so it can be asked for again in another language. A
        // null result means there is no shortcut to connect.
        if (QShortcut* k = sc->createShortcut(this, [] { return trMain("Next layout"); },
                                              QKeySequence(Qt::CTRL + Qt::SHIFT + Qt::Key_Down)))
            connect(k, &QShortcut::activated, this, [this] { nextLayout(); });
        if (QShortcut* k = sc->createShortcut(this, [] { return trMain("Previous layout"); },
                                              QKeySequence(Qt::CTRL + Qt::SHIFT + Qt::Key_Up)))
            connect(k, &QShortcut::activated, this, [this] { previousLayout(); });
        if (QShortcut* k = sc->createShortcut(this, [] { return trMain("Reset Current Layout"); },
                                              QKeySequence(Qt::CTRL + Qt::SHIFT + Qt::Key_R)))
            connect(k, &QShortcut::activated, this, [this] { resetCurrentLayout(); });
    }

    // Help
    helpMenu_ = new QMenu(menuBar_);
    helpMenu_->setObjectName(QStringLiteral("Help"));
    menuBar_->addMenu(helpMenu_);
    retranslated([this] { helpMenu_->menuAction()->setText(trMain("&Help")); });
    QMenu* folders = helpMenu_->addMenu(QString());
    retranslated([folders] { folders->setTitle(trMain("Open &Folder")); });
    addTranslated(folders, QT_TRANSLATE_NOOP("MainWindow", "Body &Size"), [this] { OnOpenBodies(); });
    addTranslated(folders, QT_TRANSLATE_NOOP("MainWindow", "&Demo Files"), [this] { OnOpenDemoFile(); });
    QMenu* reset = helpMenu_->addMenu(QString());
    retranslated([reset] { reset->setTitle(trMain("&Reset")); });
    resetSettingsAction_ = addTranslated(reset, QT_TRANSLATE_NOOP("MainWindow", "&Settings"), [this] { OnResetSettings(); });
    addTranslated(reset, QT_TRANSLATE_NOOP("MainWindow", "&Layout"), [this] { OnResetLayout(); });
    // The map generator is a tool for the people who make sensor maps: expert mode only.
    if (app && app->expertMode())
        addTranslated(
            helpMenu_, QT_TRANSLATE_NOOP("MainWindow", "&Bone Map Generator..."), [this] { OnOpenBoneMapGenerator(); });

    setMenuBar(menuBar_);
    // Both recent menus are filled once by hand; the recorder's signals connected below take care
    // of later changes.
    OnUpdateRecentFileMenu();
    OnUpdateRecentWorkDirectoryMenu();
    if (app && app->recentRecorder()) {
        connect(app->recentRecorder(), &YTRecentRecorder::UpdateRecentFileMenu, this, &MainWindow::OnUpdateRecentFileMenu);
        connect(app->recentRecorder(), &YTRecentRecorder::UpdateRecentWorkDirectoryMenu, this,
                &MainWindow::OnUpdateRecentWorkDirectoryMenu);
    }
}

// Builds the tickable entry of one layout and maps it to its id; the caller puts it into the menu.
// Built-in names are translated, and the user's own names are shown as typed.
QAction* MainWindow::makeLayoutAction(int id, const QString& name)
{
    auto* a = new QAction(layoutMenu_);
    const char* builtIn = builtInEntryText(name);
    if (builtIn) {
        a->setText(trMain(builtIn));
        // Deleting or resetting layouts destroys the action while the closure stays in
        // retranslation_; the guard is null from then on and the closure does nothing.
        QPointer<QAction> guard(a);
        retranslated([guard, builtIn] {
            if (guard) guard->setText(trMain(builtIn));
        });
    } else {
        a->setText(name);
    }
    a->setCheckable(true);
    layoutGroup_->addAction(a);
    layoutMapper_->setMapping(a, id);
    connect(a, &QAction::triggered, layoutMapper_, QOverload<>::of(&QSignalMapper::map));
    // setChecked() emits toggled but not triggered, so ticking the entry here does not start
    // OnLayout().
    a->setChecked(id == layouts_->currentLayout());
    return a;
}

// Adds the entries that close the File and Help menus, so it belongs after whatever else is to
// stand above them. It is meant for a single call, as a second one would add the entries again.
// The texts are set at once because the constructor's OnTranslate() has already run.
void MainWindow::completeMenus()
{
    fileMenu_->addSeparator();
    addTranslated(fileMenu_, QT_TRANSLATE_NOOP("MainWindow", "&Exit"), [this] { OnExit(); })->setText(trMain("&Exit"));
    helpMenu_->addSeparator();
    addTranslated(helpMenu_, QT_TRANSLATE_NOOP("MainWindow", "Working &Mode Reference Diagram..."), [this] {
        OnShowModeDiagram();
    })->setText(trMain("Working &Mode Reference Diagram..."));
    addTranslated(helpMenu_, QT_TRANSLATE_NOOP("MainWindow", "&Quick Start Guide..."), [this] {
        ShowQuickStartGuide();
    })->setText(trMain("&Quick Start Guide..."));
    addTranslated(helpMenu_, QT_TRANSLATE_NOOP("MainWindow", "&About..."), [this] { OnAbout(); })->setText(trMain("&About..."));
    QTimer::singleShot(0, this, [this] { reapplyCurrentLayout(); });
}

// The toolbar goes to the capture form and not to QMainWindow; the Window menu gets its show and
// hide entry. A null bar is ignored.
void MainWindow::addToolBar(QToolBar* bar)
{
    if (!bar) return;
    windowMenu_->addAction(bar->toggleViewAction());
    form_->insertToolBar(bar);
}

// Waits for the event loop, so the caller can finish adding docks and bars before the arrangement
// is laid over them.
void MainWindow::restoreLayoutLater()
{
    QTimer::singleShot(0, this, [this] { reapplyCurrentLayout(); });
}

// The closures set their texts afresh from the source strings, so running them again does no harm.
void MainWindow::OnTranslate()
{
    for (const auto& f : retranslation_) (*f)();
}

// ---------------------------------------------------------------- layouts

void MainWindow::captureWindowState(WindowLayoutState& state) const
{
    QToolBar* own = form_ ? form_->captureToolBar() : nullptr;
    QToolBar* module = form_ ? form_->moduleToolBar() : nullptr;
    // isVisible() is false for a child of a hidden window, so the state has to be captured while
    // the window is shown, or the bars would all be recorded as off.
    state.showCaptureToolbar = own && own->isVisible();
    state.showMenu = menuBar() && menuBar()->isVisible();
    state.showSceneViewToolbar = module && module->isVisible();
    state.showStatusBar = statusBar() && statusBar()->isVisible();
    // While the window is maximized, geometry keeps what the caller passed in, so the maximized
    // size is not taken for the normal one.
    if (!isMaximized()) state.geometry = geometry();
    // The minimized flag is dropped, or the layout would later come back as a minimized window.
    state.windowState = static_cast<int>(windowState() & ~Qt::WindowMinimized);
    // The version number 0 has to match the one in restoreDocks(); restoreState() refuses data
    // saved under another number.
    state.mainWindowStatus = saveState(0);
}

// Restores the docks with their own change handlers disconnected, so that they do not react to the
// steps in between and disturb the arrangement that is being laid.
void MainWindow::restoreDocks(const QByteArray& docksState)
{
    const QList<YTDockWidget*> docks = findChildren<YTDockWidget*>();
    for (YTDockWidget* d : docks) {
        disconnect(d, &QDockWidget::topLevelChanged, d, &YTDockWidget::slotTopLevelChanged);
        disconnect(d, &QDockWidget::dockLocationChanged, d, &YTDockWidget::slotDockLocationChanged);
    }
    restoreState(docksState, 0);
    for (YTDockWidget* d : docks) {
        d->connectDockSignals();
        // The change signals went unheard during the restore, so each dock is told once whether it
        // ended up floating.
        d->slotTopLevelChanged(d->isFloating());
    }
}

// Puts a stored arrangement onto the window. The order matters: the bars and the geometry come
// first, so the docks are restored into the room they will have, and the maximized state follows
// last.
void MainWindow::applyWindowState(const WindowLayoutState& state)
{
    // A new arrangement replaces the one that was being held since full screen ended.
    holdDocksUntilSettled(false);
    if (statusBar())
        statusBar()->setVisible(state.showStatusBar);
    // The menu bar comes back whatever showMenu says, so no layout can leave the window without
    // its menus.
    if (menuBar() && menuBar()->isHidden())
        menuBar()->show();
    if (form_) {
        if (QToolBar* module = form_->moduleToolBar())
            module->setVisible(state.showSceneViewToolbar);
        form_->captureToolBar()->setVisible(state.showCaptureToolbar);
    }
    // An invalid rectangle means that no normal size was recorded; the window then keeps the one
    // it has.
    if (state.geometry.isValid())
        setGeometry(state.geometry);
    restoreDocks(state.mainWindowStatus);
    setWindowState(static_cast<Qt::WindowStates>(state.windowState));
    // isHidden() tells whether the bar itself was hidden, which is right even before the window is
    // first shown, when isVisible() would be false.
    if (statusBarAction_) statusBarAction_->setChecked(statusBar() && !statusBar()->isHidden());
    // The sizes are known only after the layout has run, so the check for the scene's share waits
    // for the event loop.
    QTimer::singleShot(0, this, [this] { keepSceneRoom(); });
}

// Shrinks the bottom docks when the central view has less than kSceneShare of the window's height.
// It does nothing in full screen, while the docks are held or before the window is shown, as the
// heights are then not the final ones.
void MainWindow::keepSceneRoom()
{
    QWidget* scene = centralWidget();
    if (fullScreen_ || docksHeld_ || !scene || !isVisible() || height() <= 0)
        return;
    const int want = static_cast<int>(height() * kSceneShare);
    const int missing = want - scene->height();
    if (missing <= 0) return;
    QList<QDockWidget*> bottom;
    QList<int> sizes;
    int top = INT_MAX, end = 0;
    for (QDockWidget* d : findChildren<QDockWidget*>()) {
        // Tabbed docks behind another tab are visible but lie outside the window.
        if (d->parentWidget() != this || d->isFloating() || !d->isVisible() ||
            dockWidgetArea(d) != Qt::BottomDockWidgetArea || !rect().intersects(d->geometry()))
            continue;
        bottom.append(d);
        // The room is measured from the highest top to the lowest bottom edge, so docks lying side
        // by side count once, which adding up their heights would not do.
        top = std::min(top, d->geometry().top());
        end = std::max(end, d->geometry().bottom());
    }
    const int area = end - top;
    if (bottom.isEmpty() || area <= 0) return;
    // Share of its height that each bottom dock keeps. With an area of 300 and 60 missing it is
    // 240 / 300 = 0.8, so a dock 200 high goes to 160. If more is missing than the docks have, the
    // share stops at 0.
    const double keep = std::max(0.0, double(area - missing) / area);
    // resizeDocks() wants sizes above 0, hence at least one pixel.
    for (QDockWidget* d : bottom) sizes.append(std::max(1, static_cast<int>(d->height() * keep)));
    resizeDocks(bottom, sizes, Qt::Vertical);
}

// Several single-shot timers end here, and one may fire after full screen was entered; laying the
// docks then would bring them back over the scene.
void MainWindow::reapplyCurrentLayout()
{
    if (fullScreen_) return;
    WindowLayoutState state;
    layouts_->loadCurrentUser(state);
    applyWindowState(state);
}

// Stores the arrangement being left, then shows the chosen one. setCurrentLayout() comes last,
// because saveCurrentLayout() files the state under the layout that is still current.
void MainWindow::OnLayout(int id)
{
    WindowLayoutState state;
    captureWindowState(state);
    layouts_->saveCurrentLayout(state);
    WindowLayoutState target;
    layouts_->readUserLayout(id, target);
    applyWindowState(target);
    layouts_->setCurrentLayout(id);
}

// Moves the tick to the entry of this id, for changes that did not come from a click in the menu.
// An id without an entry leaves them all unticked.
void MainWindow::checkLayoutAction(int id)
{
    for (QAction* a : layoutGroup_->actions()) a->setChecked(false);
    for (QAction* a : layoutGroup_->actions())
        if (layoutMapper_->mapping(id) == a) a->setChecked(true);
}

void MainWindow::nextLayout()
{
    const QList<int> ids = layouts_->layoutIds();
    const int at = ids.indexOf(layouts_->currentLayout());
    // A current layout that is not in the list has no neighbour, so nothing happens.
    if (at < 0) return;
    // Wraps round at the end: with four layouts, position 3 goes to (3 + 1) % 4 = 0.
    const int id = ids.at((at + 1) % ids.size());
    OnLayout(id);
    checkLayoutAction(id);
}

void MainWindow::previousLayout()
{
    const QList<int> ids = layouts_->layoutIds();
    const int at = ids.indexOf(layouts_->currentLayout());
    if (at < 0) return;
    // The size is added before the remainder because -1 % 4 is -1 in C++; from position 0 of four
    // this gives (0 - 1 + 4) % 4 = 3.
    const int id = ids.at((at - 1 + ids.size()) % ids.size());
    OnLayout(id);
    checkLayoutAction(id);
}

// Lays the layout's default arrangement on the window. Nothing is saved at this point; the result
// is stored like any other when the layout is changed or the window closes.
void MainWindow::resetCurrentLayout()
{
    WindowLayoutState state;
    layouts_->loadCurrentDefault(state);
    applyWindowState(state);
}

// Asks for a name and stores the window's present arrangement under it. layoutDialog_ and
// layoutNameEdit_ point into the dialog on this stack frame, so they are set only while it runs
// and cleared before it is destroyed.
void MainWindow::OnNewLayout()
{
    QDialog dialog(this, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    dialog.setObjectName(QStringLiteral("NewLayoutDialog"));
    auto* grid = new QGridLayout(&dialog);
    grid->addWidget(new QLabel(trMain("Name:"), &dialog), 0, 0);
    layoutNameEdit_ = new QLineEdit(&dialog);
    layoutNameEdit_->setObjectName(QStringLiteral("layoutNameEdit"));
    grid->addWidget(layoutNameEdit_, 0, 1);
    grid->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 1, 0);
    auto* save = new QPushButton(trMain("Save"), &dialog);
    save->setObjectName(QStringLiteral("saveButton"));
    grid->addWidget(save, 1, 1);
    // The button goes through acceptLayoutName() and not straight to accept(), so the dialog stays
    // open when the name is blank.
    connect(save, &QPushButton::clicked, this, &MainWindow::acceptLayoutName);
    layoutDialog_ = &dialog;
    const int result = dialog.exec();
    const QString typed = layoutNameEdit_->text();
    layoutDialog_ = nullptr;
    layoutNameEdit_ = nullptr;
    if (result != QDialog::Accepted || typed.isEmpty()) return;
    WindowLayoutState state;
    captureWindowState(state);
    const int id = layouts_->newLayout(typed, state);
    QAction* a = makeLayoutAction(id, typed);
    layoutMenu_->insertAction(layoutBefore_, a);
    // Ticked explicitly, as makeLayoutAction() ticks an entry only if its id is already the
    // current one.
    a->setChecked(true);
}

void MainWindow::acceptLayoutName()
{
    if (!layoutDialog_ || !layoutNameEdit_) return;
    QString trimmed = layoutNameEdit_->text();
    // Removes spaces at both ends for the test below, so a name of three spaces counts as empty;
    // other white space is kept.
    trimmed.remove(QRegularExpression(QStringLiteral("^ +| +$")));
    if (trimmed.isEmpty()) {
        if (gui()) gui()->messageBox(trMain("Please input a name."), 2);
        return;
    }
    layoutDialog_->accept();
}

namespace {

// Calls its function at the user's first press of a mouse button or a key but Escape (what
// left full screen), or turn of the wheel, anywhere in the program.
class UserInputWatch : public QObject
{
public:
    UserInputWatch(QObject* parent, std::function<void()> onInput)
        : QObject(parent)
        , onInput_(std::move(onInput))
    {}

    bool eventFilter(QObject*, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type == QEvent::MouseButtonPress || type == QEvent::Wheel ||
            (type == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape))
            onInput_();
        // The event is only observed and still reaches the widget it was meant for.
        return false;
    }

private:
    std::function<void()> onInput_;
};

// A question whose default answer is No, so a stray Enter or Return keeps things as they are.
bool askNoByDefault(const QString& text, QWidget* parent)
{
    PromptRequest request;
    request.kind = PromptKind::Message;
    request.parent = parent;
    request.icon = QMessageBox::Question;
    request.buttons = QMessageBox::Yes | QMessageBox::No;
    request.defaultButton = QMessageBox::No;
    // This title is translated in the "QObject" context, which trMain() does not search.
    request.title = QCoreApplication::translate("QObject", "Question");
    request.text = text;
    // Anything but Yes counts as No, a closed question box included.
    return Prompts::ask(request).button == QMessageBox::Yes;
}

}  // namespace

void MainWindow::OnDeleteLayout()
{
    QList<int> own;
    for (int id : layouts_->layoutIds())
        if (!YTLayoutManager::isBuiltIn(id))
            own << id;
    if (own.isEmpty()) {
        if (gui())
            gui()->messageBox(trMain("The built-in layouts cannot be deleted, and there is no layout of your own."), 0);
        return;
    }
    QDialog dialog(this, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    dialog.setObjectName(QStringLiteral("DeleteLayoutDialog"));
    auto* grid = new QGridLayout(&dialog);
    grid->addWidget(new QLabel(trMain("Layouts:"), &dialog), 0, 0);
    layoutCombo_ = new QComboBox(&dialog);
    layoutCombo_->setObjectName(QStringLiteral("layoutCombo"));
    grid->addWidget(layoutCombo_, 0, 1);
    auto* del = new QPushButton(trMain("Delete"), &dialog);
    del->setObjectName(QStringLiteral("deleteButton"));
    del->setMinimumWidth(60);
    // Enter must not delete a layout: Delete is no automatic default, and OK takes the key.
    del->setAutoDefault(false);
    grid->addWidget(del, 0, 2);
    grid->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 1, 0, 1, 2);
    auto* ok = new QPushButton(trMain("OK"), &dialog);
    ok->setObjectName(QStringLiteral("okButton"));
    ok->setMinimumWidth(60);
    ok->setDefault(true);
    grid->addWidget(ok, 1, 2);
    // Only the user's own layouts are offered; the built-in ones are never deleted.
    auto fill = [this, del] {
        layoutCombo_->clear();
        for (QAction* a : layoutGroup_->actions()) {
            QString text = a->text();
            // Takes the mnemonics out of the label: "F&ull" becomes "Full", and a suffix such as
            // "(&E)" goes as a whole.
            text.remove(QRegularExpression(QStringLiteral("\\([^)]*\\)|&")));
            QObject* mapped = a;
            int id = -1;
            // The mapper finds an action by id but not an id by action, so each known id is tried;
            // -1 is left when none fits.
            for (int candidate : layouts_->layoutIds())
                if (layoutMapper_->mapping(candidate) == mapped)
                    id = candidate;
            if (id < 0 || YTLayoutManager::isBuiltIn(id))
                continue;
            // The id travels as the item's data, from where deleteChosenLayout() reads it.
            layoutCombo_->addItem(text, id);
        }
        del->setEnabled(layoutCombo_->count() > 0);
    };
    fill();
    // The list is filled again after each deletion, so several layouts can go in one visit, and
    // Delete is switched off once none is left.
    connect(del, &QPushButton::clicked, this, [this, fill] {
        deleteChosenLayout();
        fill();
    });
    connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    layoutDialog_ = &dialog;
    dialog.exec();
    layoutDialog_ = nullptr;
    layoutCombo_ = nullptr;
}

// Deletes the layout chosen in the open dialog after a question. Without the dialog's combo box or
// a selection it does nothing, and a built-in or unknown id is refused here once more.
void MainWindow::deleteChosenLayout()
{
    if (!layoutCombo_ || layoutCombo_->currentIndex() < 0)
        return;
    const int id = layoutCombo_->currentData().toInt();
    if (YTLayoutManager::isBuiltIn(id) || !layouts_->layoutIds().contains(id))
        return;
    if (layouts_->layoutIds().size() < 2) {
        if (gui()) gui()->messageBox(trMain("At least one layout is needed."), 2);
        return;
    }
    if (!askNoByDefault(trMain("Delete the layout \"%1\"? It cannot be restored.").arg(layoutCombo_->currentText()),
            layoutDialog_ ? static_cast<QWidget*>(layoutDialog_.data()) : this))
        return;
    QObject* mapped = layoutMapper_->mapping(id);
    auto* a = qobject_cast<QAction*>(mapped);
    // Noted before the removal, after which the manager no longer has this layout as its current
    // one.
    const bool wasCurrent = id == layouts_->currentLayout();
    if (a) {
        layoutMenu_->removeAction(a);
        layoutGroup_->removeAction(a);
        // The mapping goes with the entry, so a later search by this id cannot find an action that
        // is about to be destroyed.
        layoutMapper_->removeMappings(a);
        a->deleteLater();
    }
    layouts_->removeLayout(id);
    // The arrangement on the screen belonged to the deleted layout, so the window takes over the
    // one the manager now calls current and its entry gets the tick.
    if (wasCurrent) {
        WindowLayoutState state;
        layouts_->loadCurrentUser(state);
        applyWindowState(state);
        checkLayoutAction(layouts_->currentLayout());
    }
}

void MainWindow::OnResetLayout()
{
    // Says what goes before it goes: the user's own layouts by name, the arrangement of the
    // built-in ones, and the answers remembered under the layout settings.
    QStringList own;
    for (int id : layouts_ ? layouts_->layoutIds() : QList<int>())
        if (!YTLayoutManager::isBuiltIn(id))
            own << QStringLiteral("\"%1\"").arg(layouts_->layoutName(id));
    QString text = trMain("Reset every layout to the program's default?");
    if (!own.isEmpty())
        text += QLatin1Char('\n') + trMain("Your own layouts will be deleted: %1.").arg(own.join(QStringLiteral(", ")));
    text += QLatin1Char('\n') +
        trMain("The built-in layouts lose their changes, and the answers remembered with \"Don't show this "
               "again\" are asked again.");
    if (!askNoByDefault(text, this))
        return;
    resetLayouts();
}

// Drops the stored layouts, starts again from the defaults and rebuilds the menu entries. It asks
// nothing itself; the question is put by OnResetLayout().
void MainWindow::resetLayouts()
{
    // The whole settings group is removed before the defaults are set up, so no old arrangement or
    // remembered answer under it is read again.
    if (QSettings* s = shellContext().settings) s->remove(QStringLiteral("UILayout3"));
    if (!layouts_) layouts_ = new YTLayoutManager(this);
    layouts_->initDefaultLayouts();
    WindowLayoutState state;
    layouts_->loadCurrentUser(state);
    applyWindowState(state);
    // actions() returns a list of its own, so entries can be taken out of the group inside the
    // loop.
    for (QAction* a : layoutGroup_->actions()) {
        layoutMenu_->removeAction(a);
        layoutGroup_->removeAction(a);
        layoutMapper_->removeMappings(a);
        a->deleteLater();
    }
    for (int id : layouts_->layoutIds()) layoutMenu_->insertAction(layoutBefore_, makeLayoutAction(id, layouts_->layoutName(id)));
}

void MainWindow::saveLayoutOnClose()
{
    // On the way out of full screen the window may not have its own size back yet.
    if (fullScreen_ || docksHeld_) {
        // saved_ holds the arrangement from before full screen; capturing now could store hidden
        // bars and squeezed docks.
        layouts_->saveCurrentLayout(saved_);
        return;
    }
    // The window manager can set full screen without setFullScreen(), which leaves fullScreen_
    // false. The flag is cleared so that the layout does not open in full screen next time.
    if (windowState() & Qt::WindowFullScreen) setWindowState(windowState() & ~Qt::WindowFullScreen);
    WindowLayoutState state;
    captureWindowState(state);
    layouts_->saveCurrentLayout(state);
}

// ---------------------------------------------------------------- full screen

FloatLabel* MainWindow::floatLabel() const
{
    return floatLabel_.data();
}

// Enters or leaves full screen and reports it through OnFullScreen. switching_ turns away a second
// switch that arrives while the first is still running, for instance from a slot of that signal.
void MainWindow::setFullScreen(bool on)
{
    if (switching_) return;
    switching_ = true;
    fullScreen_ = on;
    if (on) {
        holdDocksUntilSettled(false);
        // Taken before anything is hidden, as the capture records what is visible. The size is
        // noted as well: eventFilter() waits for it on the way back.
        captureWindowState(saved_);
        savedSize_ = size();
        menuBar()->hide();
        for (QDockWidget* d : findChildren<QDockWidget*>()) d->hide();
        statusBar()->hide();
        form_->captureToolBar()->hide();
        if (QToolBar* module = form_->moduleToolBar()) module->hide();
        showFullScreen();
        // Created on first use and kept hidden between uses.
        if (!floatLabel_) floatLabel_ = new FloatLabel(this);
        floatLabel_->show();
    } else {
        leaveFullScreen();
    }
    emit OnFullScreen(on);
    switching_ = false;
}

// The common way out for setFullScreen() and the Escape key. Both clear fullScreen_ first, or the
// resize handling in eventFilter() would still take the window for full screen.
void MainWindow::leaveFullScreen()
{
    if (floatLabel_)
        floatLabel_->hide();
    showNormal();
    applyWindowState(saved_);
    // Comes after applyWindowState(), which itself ends any hold.
    holdDocksUntilSettled(true);
}

// The window manager answers the way out of full screen in steps of its own: a maximized
// window passes its normal size before it is maximized again, a late answer may give the
// full screen's size once more. Docks squeezed on the way do not grow back as they were, so
// their arrangement is laid again each time the window is back at the size it had when full
// screen was entered, until the user works in the window.
void MainWindow::holdDocksUntilSettled(bool hold)
{
    // Makes repeated calls harmless and keeps userInput_ set exactly while docksHeld_ is true.
    if (hold == docksHeld_)
        return;
    docksHeld_ = hold;
    if (!hold) {
        qApp->removeEventFilter(userInput_);
        // The call may come from inside this very object's eventFilter(), so it must not be
        // deleted on the spot.
        userInput_->deleteLater();
        userInput_ = nullptr;
        return;
    }
    userInput_ = new UserInputWatch(this, [this] { holdDocksUntilSettled(false); });
    // Watches the whole application, because presses go to the child widgets and dialogs and not
    // to this window.
    qApp->installEventFilter(userInput_);
}

void MainWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && fullScreen_) {
        // Accepted even when a switch is under way, so the key is not passed on for something else
        // to act on.
        event->accept();
        if (switching_) return;
        switching_ = true;
        fullScreen_ = false;
        leaveFullScreen();
        emit OnFullScreen(false);
        switching_ = false;
        return;
    }
    QMainWindow::keyPressEvent(event);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    // The layout has taken the new size before this filter sees it: the docks are laid at
    // that size.
    if (watched == this && event->type() == QEvent::Resize && docksHeld_ && !fullScreen_ && size() == savedSize_)
        restoreDocks(saved_.mainWindowStatus);
    // keepSceneRoom() gives up on a hidden window, so the check is repeated once the window is
    // shown.
    if (watched == this && event->type() == QEvent::Show)
        QTimer::singleShot(0, this, [this] { keepSceneRoom(); });
    if (watched == this && event->type() == QEvent::KeyRelease) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Sent only when no other modifier is held: letting go of Ctrl with Shift still down stays
        // silent.
        if (key->key() == Qt::Key_Control && key->modifiers() == Qt::NoModifier) emit sigCtrlKeyUp();
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::changeEvent(QEvent* event)
{
    // The label's text is not among the closures in retranslation_, so it is renewed here.
    if (event->type() == QEvent::LanguageChange && floatLabel_) floatLabel_->retranslateUi();
    if (event->type() == QEvent::WindowTitleChange) TraceLog::write(QStringLiteral("title %1").arg(windowTitle()));
    QMainWindow::changeEvent(event);
}

// ---------------------------------------------------------------- files

QString MainWindow::droppedRawFile(const QMimeData* data)
{
    // Only the first of several dropped items counts. An address that is not a local file gives an
    // empty path and fails the test below; the suffix is compared without case, so "take.RAW"
    // passes. An empty result means that the drop is not for this window.
    if (!data || !data->hasUrls() || data->urls().isEmpty()) return QString();
    const QString path = data->urls().first().toLocalFile();
    const QFileInfo info(path);
    if (!info.isFile() || info.suffix().compare(QLatin1String("raw"), Qt::CaseInsensitive) != 0) return QString();
    return path;
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event)
{
    // Without this acceptance Qt would not deliver the drop.
    if (!droppedRawFile(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event)
{
    const QString path = droppedRawFile(event->mimeData());
    if (path.isEmpty()) return;
    event->acceptProposedAction();
    if (VexoApplication* app = VexoApplication::instance()) app->OpenFile(path);
}

void MainWindow::OnFileOpen()
{
    // The empty path leaves the choice of the file to OpenFile().
    if (VexoApplication* app = VexoApplication::instance()) app->OpenFile(QString());
}

void MainWindow::OnOpenDirectory()
{
    if (VexoApplication* app = VexoApplication::instance()) app->openDirectory();
}

void MainWindow::OnUpdateRecentFileMenu()
{
    VexoApplication* app = VexoApplication::instance();
    if (!recentFiles_ || !recentFileMapper_) return;
    // The mappings go first, as clear() deletes the actions they belong to. Without a recorder the
    // menu then stays empty.
    for (QAction* a : recentFiles_->actions()) recentFileMapper_->removeMappings(a);
    recentFiles_->clear();
    if (!app || !app->recentRecorder()) return;
    for (const QString& path : app->recentRecorder()->recentFiles()) {
        QAction* a = recentFiles_->addAction(path);
        recentFileMapper_->setMapping(a, path);
        connect(a, &QAction::triggered, recentFileMapper_, QOverload<>::of(&QSignalMapper::map));
    }
}

void MainWindow::OnUpdateRecentWorkDirectoryMenu()
{
    VexoApplication* app = VexoApplication::instance();
    if (!recentDirectories_ || !recentDirectoryMapper_) return;
    // Same order as for the recent files: mappings before actions.
    for (QAction* a : recentDirectories_->actions()) recentDirectoryMapper_->removeMappings(a);
    recentDirectories_->clear();
    if (!app || !app->recentRecorder()) return;
    for (const QString& dir : app->recentRecorder()->recentWorkDirectories()) {
        QAction* a = recentDirectories_->addAction(dir);
        recentDirectoryMapper_->setMapping(a, dir);
        connect(a, &QAction::triggered, recentDirectoryMapper_, QOverload<>::of(&QSignalMapper::map));
    }
}

void MainWindow::OnOpenRecentFile(const QString& path)
{
    VexoApplication* app = VexoApplication::instance();
    if (!app) return;
    // The recorder is told before the test for existence, so it also hears of a path whose file is
    // gone.
    if (app->recentRecorder()) app->recentRecorder()->openRecentFile(path);
    if (QFileInfo::exists(path))
        app->OpenFile(path);
    else if (gui())
        gui()->messageBox(trMain("This file does not exist."), 2);
}

void MainWindow::OnOpenRecentWorkDirectory(const QString& directory)
{
    VexoApplication* app = VexoApplication::instance();
    if (app && app->recentRecorder()) app->recentRecorder()->openWorkDirectory(directory);
}

// ---------------------------------------------------------------- other commands

void MainWindow::ShowQuickStartGuide()
{
    // One guide at a time; the pointer is cleared when the guide closes, which allows the next
    // start.
    if (quickStart_) return;
    VexoApplication* app = VexoApplication::instance();
    AppCommChannel* channel = app ? app->channel() : nullptr;
    // The guide gets its language at once: its own question to this window would wait while
    // a notice holds the window.
    QStringList arguments;
    const QString language = app ? app->currentLanguageFile() : QString();
    if (!language.isEmpty())
        arguments << QStringLiteral("--language") << language;
    // The guide stays above this window (a window manager may otherwise map it below).
    if (isVisible() && windowHandle() && QGuiApplication::platformName() == QLatin1String("xcb"))
        arguments << QStringLiteral("--transient-for") << QString::number(quint64(windowHandle()->winId()));
    // A missing application, a missing channel and a failed start all end as a null connection and
    // share one message.
    AppCommChannel::Connection* connection = channel ? channel->startChild("wizard", arguments) : nullptr;
    if (!connection) {
        if (gui()) gui()->messageBox(trMain("Can't start quick start guide dialog."), 0);
        return;
    }
    // Has no parent: it is freed by the Closed handler below, by closeEvent() or by the
    // destructor, whichever comes first.
    quickStart_ = new YtAppCommMsgHandler(connection);
    TraceLog::write(QStringLiteral("guide connected"));
    // The handler is the sender of the signal being delivered, so it is deleted later, while the
    // pointer is cleared at once.
    connect(quickStart_, &BaseAppCommMsgHandler::Closed, this, [this] {
        YtAppCommMsgHandler* h = quickStart_;
        quickStart_ = nullptr;
        if (h) h->deleteLater();
    });
}

// Shows the welcome without waiting for it. It must be a direct child of the window, because
// closeEvent() and the destructor look for it there, and it frees itself on closing.
void MainWindow::ShowWelcome()
{
    auto* welcome = new WelcomeDialog(this);
    welcome->setAttribute(Qt::WA_DeleteOnClose);
    welcome->show();
}

void MainWindow::OnSettings()
{
    YTSettingsDlg dialog(this);
    dialog.exec();
}

void MainWindow::OnExit()
{
    close();
}

void MainWindow::OnStyle(int style)
{
    if (VexoApplication* app = VexoApplication::instance()) app->setTheme(style);
}

void MainWindow::OnResetSettings()
{
    if (VexoApplication* app = VexoApplication::instance()) app->resetSettings();
}

void MainWindow::OnOpenDemoFile()
{
    platform::folderOpener().openFolder(
        YTFolderManager::makeFolderPath(YTFolderManager::documentsFolder(), {QStringLiteral("Motion Files")}));
}

void MainWindow::OnOpenBodies()
{
    platform::folderOpener().openFolder(
        YTFolderManager::makeFolderPath(YTFolderManager::userAppDataFolder(), {QStringLiteral("Bodies")}));
}

void MainWindow::OnOpenBoneMapGenerator()
{
    auto dialog = std::make_unique<YTBoneMapGeneratorDlg>();
    dialog->exec();
}

void MainWindow::OnShowModeDiagram()
{
    LanguageManager* lm = shellContext().languageManager;
    // The Chinese picture is used for zh_cn alone; other languages, or no language manager, get
    // the general one.
    const bool chinese = lm && lm->currentLanguageCode() == QLatin1String("zh_cn");
    const QString picture = chinese ? QStringLiteral(":/pic/resources/pic/modeHint_zh_cn.jpg")
                                    : QStringLiteral(":/pic/resources/pic/modeHint.jpg");
    if (gui()) gui()->imageBox(picture, trMain("Working Mode Reference Diagram"), this, QSize(), 0);
}

void MainWindow::OnAbout()
{
    YTAboutDialog dialog(this);
    dialog.exec();
}

// Runs for a click in the menu as well as for the setChecked() in applyWindowState(). Full screen
// hides the bar directly and so leaves the tick as it was.
void MainWindow::OnStatusBar(bool visible)
{
    if (statusBar()) statusBar()->setVisible(visible);
}

// ---------------------------------------------------------------- close

bool MainWindow::hasDeviceActor()
{
    const zucore::solver::ActorsManager& list = zucore::solver::ActorsManager::instance();
    for (int i = 0; i < list.actorCount(); ++i) {
        // A null entry is passed over, and the first device actor settles the answer.
        const zucore::solver::Actor* a = list.actorAt(i);
        if (a && a->kind() == zucore::solver::Actor::DeviceKind) return true;
    }
    return false;
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // told to end by a signal: no question, a running take is saved
    const bool ending = Prompts::ending();
    // The questions concern connected devices, so without a device actor the window closes
    // unasked. A running take has its own question in place of the general one, and any answer but
    // Yes keeps the window open.
    if (hasDeviceActor()) {
        YTMotionCaptureForm* form = captureForm();
        if (form && form->isRecording()) {
            if (!ending && gui() &&
                gui()->messageBox(trMain("Vexo is recording, will you save record and close?"), 1) !=
                    QMessageBox::Yes) {
                event->ignore();
                return;
            }
            // Ends the take before the rest of the closing goes on; with no question to ask, this
            // point is reached directly.
            form->EndRecord();
        } else if (!ending && gui() &&
            gui()->messageBox(trMain("There are devices connected, close anyway?"), 1) != QMessageBox::Yes) {
            event->ignore();
            return;
        }
    }
    if (quickStart_) {
        // The close message goes out first, while the handler still has its connection. The
        // pointer is cleared before the deletion, so the Closed slot finds null if it runs
        // meanwhile and does not free the handler twice.
        quickStart_->sendClose();
        YtAppCommMsgHandler* h = quickStart_;
        quickStart_ = nullptr;
        delete h;
    }
    // The welcome is application-modal: left open, it would keep the program running.
    for (WelcomeDialog* welcome : findChildren<WelcomeDialog*>(QString(), Qt::FindDirectChildrenOnly))
        welcome->close();
    // Done while the window is still visible, as captureWindowState() goes by what is shown.
    saveLayoutOnClose();
    closed_ = true;
    TraceLog::write(QStringLiteral("close accepted"));
    event->accept();
}
