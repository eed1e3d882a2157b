/*
 * Builds the scene tool bar and the 3D scene widget and hands both to the UI manager. initialize()
 * does all of this and then registers the module with the player, the application and the actor
 * list. From then on the switches, the layout menu, the home view and the actor callbacks pass
 * their calls on to m_sceneWidget, while full screen goes to the UI manager. shutdown() undoes the
 * three registrations and has to run before release(), which deletes the module.
 */
#include "app/workspace/mr_module.h"

#include "app/shell/widgets/qtoolbarex.h"
#include "resources/workspace/workspace_resources.h"
#include "app/workspace/ytmotionscenewidget.h"
#include "zusdk/zuuimanager.h"

#include <QAction>
#include <QMenu>
#include <QSignalMapper>
#include <QToolButton>
#include <QWidget>

using zucore::solver::Actor;
using zucore::solver::ActorsManager;
using zucore::solver::ActorsManagerBase;
using zucore::solver::PlayController;

namespace {

// Kept as source strings, only marked for translation, so that tr() can look them up again after
// each language change. The order matters: a name's place is the index its menu entry sends.
const char* const kSceneLayoutNames[4] = {QT_TRANSLATE_NOOP("MR_Module", "Single"),
                                          QT_TRANSLATE_NOOP("MR_Module", "Double"),
                                          QT_TRANSLATE_NOOP("MR_Module", "Triple"),
                                          QT_TRANSLATE_NOOP("MR_Module", "Quadruple")};

// Takes up the free room along the bar; one before and one after the switches keep them in the
// middle. The size policy is chosen once, from the orientation at the time of the call.
QWidget* sceneSpacer(Qt::Orientation along)
{
    auto* w = new QWidget;
    if (along == Qt::Horizontal)
        w->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    else
        w->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    return w;
}

}  // namespace

// The object lives on the heap because release() ends it with delete.
IModule* createMRModule()
{
    return new MR_Module;
}

MR_Module::MR_Module() = default;

// Only the array is owned; the names it points to are string literals.
MR_Module::~MR_Module()
{
    delete[] m_layoutNames;
}

// A null application or UI manager is no failure: the bar and the scene widget are then made
// without a parent, nothing is inserted, no shortcut is added, and the result is still true.
bool MR_Module::initialize(ZUApplication* app)
{
    initWorkspaceResources();
    m_app = app;
    ZUUIManager* ui = app ? app->uiManager() : nullptr;
    QWidget* form = ui ? ui->captureForm() : nullptr;

    m_toolBar = new QToolBarEx(tr("&Scene View Toolbar"), form);
    m_toolBar->setObjectName(QStringLiteral("SceneViewToolBar"));
    m_toolBar->setIconSize(QSize(32, 32));
    m_toolBar->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    auto* viewMenu = new QMenu(m_toolBar);
    m_layoutMenu = new QMenu(tr("Window layout"), viewMenu);
    m_layoutNames = new const char*[4];
    auto* mapper = new QSignalMapper(this);
    for (int i = 0; i < 4; ++i) {
        m_layoutNames[i] = kSceneLayoutNames[i];
        QAction* a = m_layoutMenu->addAction(tr(m_layoutNames[i]));
        connect(a, &QAction::triggered, mapper, static_cast<void (QSignalMapper::*)()>(&QSignalMapper::map));
        mapper->setMapping(a, i);
    }
    connect(mapper, &QSignalMapper::mappedInt, this,
            &MR_Module::OnViewerLayoutChange);
    viewMenu->addMenu(m_layoutMenu);
    m_fullScreen = viewMenu->addAction(tr("Full Screen"));
    connect(m_fullScreen, &QAction::triggered, this, [this] { toggleFullScreen(); });
    m_homeView = viewMenu->addAction(tr("Home View"));
    connect(m_homeView, &QAction::triggered, this, [this] { homeView(); });

    m_viewButton = new QToolButton(m_toolBar);
    m_viewButton->setText(tr("&View "));
    m_viewButton->setMenu(viewMenu);
    m_viewButton->setMinimumWidth(80);
    m_viewButton->setMaximumWidth(80);
    m_viewButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_viewButton->setPopupMode(QToolButton::InstantPopup);
    m_toolBar->addWidget(m_viewButton);
    m_toolBar->addWidget(sceneSpacer(m_toolBar->orientation()));

    // The start state is set before the caller connects toggled, so it never reaches the scene
    // widget, which does not exist yet at this point. A changed default here therefore has to
    // agree with the state the widget starts in.
    auto makeSwitch = [this](const QString& text, const char* icon, bool checked) {
        QAction* a = m_toolBar->addAction(QIcon(QString::fromLatin1(icon)), text);
        a->setCheckable(true);
        a->setChecked(checked);
        return a;
    };
    m_background = makeSwitch(tr("Background"), ":/toolbar/resources/toolbar/SceneView/background.png", true);
    connect(m_background, &QAction::toggled, this, [this](bool on) {
        if (m_sceneWidget) m_sceneWidget->setGroundVisible(on);
    });
    m_cameraTrack = makeSwitch(tr("Camera Track"), ":/toolbar/resources/toolbar/SceneView/camera_track.png", false);
    connect(m_cameraTrack, &QAction::toggled, this, [this](bool on) {
        // Stored even without a scene widget, since currentActorChanged() reads it later.
        m_cameraTrackOn = on;
        if (m_sceneWidget) m_sceneWidget->setCameraTrace(ActorsManager::instance().currentActor(), on);
    });
    m_centerOfMass = makeSwitch(tr("Center of Mass"), ":/toolbar/resources/toolbar/SceneView/mass.png", true);
    connect(m_centerOfMass, &QAction::toggled, this, [this](bool on) {
        if (m_sceneWidget) m_sceneWidget->setCenterOfMassVisible(on);
    });
    m_shadow = makeSwitch(tr("Shadow"), ":/toolbar/resources/toolbar/SceneView/shandow.png", false);
    connect(m_shadow, &QAction::toggled, this, [this](bool on) {
        if (m_sceneWidget) m_sceneWidget->setShadowVisible(on);
    });
    m_originMarker = makeSwitch(tr("Origin Marker"), ":/toolbar/resources/toolbar/SceneView/start_marker.png", true);
    connect(m_originMarker, &QAction::toggled, this, [this](bool on) {
        if (m_sceneWidget) m_sceneWidget->setOriginMarkerVisible(on);
    });
    m_toolBar->addWidget(sceneSpacer(m_toolBar->orientation()));
    m_toolBar->setOrientation(Qt::Horizontal);

    m_sceneWidget = new YTMotionSceneWidget(form);
    m_sceneWidget->setObjectName(QStringLiteral("YTMotionSceneWidget"));
    if (ui) {
        ui->addToolBar(m_toolBar);
        ui->insertWidget(m_sceneWidget);
        ShortcutItem item;
        item.action = [this] { toggleFullScreen(); };
        item.contextWidget = form;
        // A function rather than a string: tr() runs at each call and gives the title in the
        // language set at that moment.
        item.title = [] { return MR_Module::tr("Full Screen"); };
        item.keyCode = Qt::CTRL + Qt::Key_F;
        ui->addShortcut(item);
        ShortcutItem home;
        home.action = [this] { homeView(); };
        home.contextWidget = form;
        home.title = [] { return MR_Module::tr("Home View"); };
        home.keyCode = Qt::Key_Home;
        ui->addShortcut(home);
        if (QWidget* main = ui->mainWindow()) {
            // The signal is looked up by name at run time, as the main window is known here only
            // as a QWidget. Without this test connect() would print a warning for a window that
            // lacks it.
            if (main->metaObject()->indexOfSignal("sigCtrlKeyUp()") >= 0)
                connect(main, SIGNAL(sigCtrlKeyUp()), this, SLOT(OnCtrlKeyUpEvent()));
        }
    }

    // Registered last, so that callbacks find the tool bar and the scene widget already made.
    PlayController::instance().addDelegate(this);
    if (app) app->addDelegate(this);
    ActorsManager::instance().addDelegate(this);
    return true;
}

// Each addDelegate() of initialize() has its match here; a delegate left behind would be a
// dangling pointer once release() has run. The widgets are not deleted here.
void MR_Module::shutdown()
{
    PlayController::instance().removeDelegate(this);
    if (m_app) m_app->removeDelegate(this);
    ActorsManager::instance().removeDelegate(this);
}

// Nothing may use the module after this call, and it must have been created with new.
void MR_Module::release()
{
    delete this;
}

// Asks the UI manager for the present state instead of keeping a flag, so the menu entry and the
// shortcut stay right when full screen is left some other way.
void MR_Module::toggleFullScreen()
{
    ZUUIManager* ui = m_app ? m_app->uiManager() : nullptr;
    if (!ui) return;
    if (ui->isFullScreen())
        ui->exitFullScreen();
    else
        ui->enterFullScreen();
}

void MR_Module::homeView()
{
    if (m_sceneWidget)
        m_sceneWidget->homeView();
}

// Tracking is set per actor while the switch is one for all, so its last state is applied again to
// the new current actor.
void MR_Module::currentActorChanged(Actor* now, Actor*, ActorsManagerBase*)
{
    if (m_sceneWidget) m_sceneWidget->setCameraTrace(now, m_cameraTrackOn);
}

void MR_Module::actorRemoving(Actor* actor, ActorsManagerBase*)
{
    if (m_sceneWidget) m_sceneWidget->removeActor(actor);
}

void MR_Module::actorNameChanged(Actor* actor, ActorsManagerBase*)
{
    if (m_sceneWidget) m_sceneWidget->changeActorName(actor);
}

void MR_Module::OnLanguageChanged()
{
    retranslate();
}

// Menu indices start at 0 and view layouts at 1: "Quadruple" sends 3 and asks for layout 4.
void MR_Module::OnViewerLayoutChange(int index)
{
    if (m_sceneWidget) m_sceneWidget->setViewLayout(index + 1);
}

void MR_Module::OnCtrlKeyUpEvent()
{
}

// Texts set in initialize() do not follow the language by themselves. An action or menu added
// there needs its line here too.
void MR_Module::retranslate()
{
    // The tool bar stands for all the pointers below: they are set in the same run of
    // initialize().
    if (!m_toolBar) return;
    m_layoutMenu->setTitle(tr("Window layout"));
    const QList<QAction*> layouts = m_layoutMenu->actions();
    // actions() keeps the order of adding, so entry i belongs to name i; the bound of 4 is the
    // size of the name array.
    for (int i = 0; i < layouts.size() && i < 4; ++i) layouts[i]->setText(tr(m_layoutNames[i]));
    m_toolBar->setWindowTitle(tr("&Scene View Toolbar"));
    m_fullScreen->setText(tr("Full Screen"));
    m_homeView->setText(tr("Home View"));
    m_background->setText(tr("Background"));
    m_cameraTrack->setText(tr("Camera Track"));
    m_centerOfMass->setText(tr("Center of Mass"));
    m_shadow->setText(tr("Shadow"));
    m_originMarker->setText(tr("Origin Marker"));
    m_viewButton->setText(tr("&View "));
}
