#pragma once
// The scene view module: puts the 3D scene widget into the capture form, adds the scene
// tool bar (View menu, full screen, five view switches) and keeps the 3D view in step
// with the actor list.
#include "zucore/solver/actorsmanager.h"
#include "zucore/solver/playcontroller.h"
#include "zusdk/imodule.h"
#include "zusdk/zuapplication.h"

#include <QObject>

class QAction;
class QMenu;
class QToolBarEx;
class QToolButton;
class YTMotionSceneWidget;

class MR_Module : public QObject,
                  public IModule,
                  public zucore::solver::ActorsManager::IDelegate,
                  public zucore::solver::PlayController::IDelegate,
                  public ZUApplication::IDelegate
{
    Q_OBJECT
public:
    MR_Module();
    ~MR_Module() override;

    bool initialize(ZUApplication* app) override;
    void shutdown() override;
    void release() override;

    // Actor list.
    void currentActorChanged(zucore::solver::Actor* now, zucore::solver::Actor* old,
                             zucore::solver::ActorsManagerBase* list) override;
    void actorRemoving(zucore::solver::Actor* actor, zucore::solver::ActorsManagerBase* list) override;
    void actorNameChanged(zucore::solver::Actor* actor, zucore::solver::ActorsManagerBase* list) override;
    // Application.
    void OnLanguageChanged() override;

    YTMotionSceneWidget* sceneWidget() const { return m_sceneWidget; }
    QToolBarEx* toolBar() const { return m_toolBar; }
    QMenu* layoutMenu() const { return m_layoutMenu; }
    QToolButton* viewButton() const { return m_viewButton; }
    QAction* backgroundAction() const { return m_background; }
    QAction* cameraTrackAction() const { return m_cameraTrack; }
    QAction* centerOfMassAction() const { return m_centerOfMass; }
    QAction* shadowAction() const { return m_shadow; }
    QAction* fullScreenAction() const { return m_fullScreen; }
    QAction* homeViewAction() const { return m_homeView; }
    QAction* originMarkerAction() const { return m_originMarker; }
    bool cameraTrackOn() const { return m_cameraTrackOn; }

public slots:
    void OnViewerLayoutChange(int index);
    void OnCtrlKeyUpEvent();

private:
    void retranslate();
    void toggleFullScreen();
    // Every view back to its default camera, through the stage's camera-home command.
    void homeView();

    QToolBarEx* m_toolBar = nullptr;
    YTMotionSceneWidget* m_sceneWidget = nullptr;
    QMenu* m_layoutMenu = nullptr;
    const char** m_layoutNames = nullptr;
    QToolButton* m_viewButton = nullptr;
    QAction* m_background = nullptr;
    QAction* m_cameraTrack = nullptr;
    QAction* m_centerOfMass = nullptr;
    QAction* m_shadow = nullptr;
    QAction* m_fullScreen = nullptr;
    QAction* m_homeView = nullptr;
    QAction* m_originMarker = nullptr;
    bool m_cameraTrackOn = false;
    ZUApplication* m_app = nullptr;
};

// The module table's factory.
IModule* createMRModule();
