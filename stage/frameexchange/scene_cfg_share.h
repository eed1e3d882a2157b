/*
 * Parts of the stage publish their scene nodes, viewers and widgets through the setters, and
 * others fetch them through the getters. Reading is open to all callers, while the setters are
 * private, so the friend list tells who may write. Entries start out null, empty or false, so a
 * reader has to expect null until the matching part has been built and again after it has
 * withdrawn its pointer. Nothing here locks; callers have to keep reads and writes in order
 * themselves.
 */
#pragma once
// Process-wide registry through which the stage libraries find each other's scene
// objects. It only holds pointers; every object stays owned by whoever made it.
#include <string>

namespace osg { class Group; class Switch; }
namespace osgShadow { class ShadowedScene; }
namespace osgViewer { class View; class CompositeViewer; }
namespace osgAnimation { class BasicAnimationManager; }
// Forward declarations are enough because only pointers are kept; code that converts or
// dereferences one has to include the full type itself.
class QWidget;

namespace StageView {
class QTWidgetRenderSingleThread;
class RenderForHwnd;
class QTWidgetRender;
class ViewerResizeHandler;
class EasySpliterHelper;
class EasySpliterItem;
class StageSceneBuilder;
class GLWidget;
class ViewControlForQTCmdExcHandler;
}  // namespace StageView

namespace Motreel { class MotreelManager; }

namespace FrameExchange {

// Declared only so that it can be a friend below and reach the private setters.
struct SceneCfgShareTestPeer;

class SceneCfgShare {
public:
    static SceneCfgShare* instance();
    // Pointers to the registry obtained earlier dangle after this call; the objects it named are
    // not deleted.
    static void releaseIns();

    // A copy is a snapshot: it takes the pointers held at that moment and does not follow later
    // changes of the shared instance.
    SceneCfgShare(const SceneCfgShare&) = default;
    SceneCfgShare& operator=(const SceneCfgShare&) = default;
    virtual ~SceneCfgShare();

    osg::Group* getRootScenNode() const { return m_root; }
    osg::Group* getDefaultSceneNode() const { return m_default; }
    osg::Group* getCollisionSceneNode() const { return m_collision; }
    osgShadow::ShadowedScene* getShadowSceneNode() const { return m_shadow; }
    osg::Group* getCharacterSceneNode() const { return m_character; }
    osgViewer::View* getMainViewPtr() const { return m_mainView; }
    osgViewer::CompositeViewer* getCompositeViewer() const { return m_viewer; }
    osg::Switch* getGroundSceneNode() const { return m_ground; }
    osg::Switch* getOriginMarkerSceneNode() const { return m_originMarker; }
    osgAnimation::BasicAnimationManager* getBaseAnimationManager() const { return m_animation; }
    StageView::RenderForHwnd* getRenderForHwnd() const { return m_renderForHwnd; }
    StageView::QTWidgetRender* getRenderWindowQT() const { return m_renderQt; }
    StageView::ViewerResizeHandler* getMainCameraViewEventHandler() const { return m_resizeHandler; }
    StageView::QTWidgetRenderSingleThread* getRenderWindowQTSingleThread() const { return m_renderSingle; }
    QWidget* getMainQWidget() const { return m_mainWidget; }
    // Returns a copy, so the text stays valid when the directory is set again or the registry is
    // released.
    std::string GetExecDir() const { return m_execDir; }
    StageView::EasySpliterHelper* getSpliterHelper() const { return m_spliterHelper; }
    StageView::EasySpliterItem* getMainRootItemPtr() const { return m_mainRootItem; }
    // Can change while widgets live: GLWidget::initSplitter() resets it to null, and
    // GLWidget::resizeEvent() fetches it anew each time.
    StageView::EasySpliterItem* getRootSpliterPtr() const { return m_rootSpliter; }
    // Raised by GLWidget::resizeEvent(). Reading does not clear it; that takes a call of the
    // private setter.
    bool getViewSizeDirtyFlag() const { return m_viewSizeDirty; }

private:
    // A class that is to publish something must be added here, as the setters below are private.
    friend class StageView::QTWidgetRenderSingleThread;
    friend class StageView::StageSceneBuilder;
    friend class StageView::GLWidget;
    friend class StageView::EasySpliterHelper;
    friend class StageView::ViewControlForQTCmdExcHandler;
    friend class Motreel::MotreelManager;
    friend struct SceneCfgShareTestPeer;

    SceneCfgShare() = default;

    // The setters overwrite without comparing or deleting the old value and return true in every
    // case; a null pointer withdraws an entry.
    bool setRootSceneNode(osg::Group* p) { m_root = p; return true; }
    bool setDefaultSceneNode(osg::Group* p) { m_default = p; return true; }
    bool setEnvironmentSceneNode(osg::Group* p) { m_environment = p; return true; }
    bool setCollisionScendNode(osg::Group* p) { m_collision = p; return true; }
    bool setShadowSceneNode(osgShadow::ShadowedScene* p) { m_shadow = p; return true; }
    bool setCharacterSceneNode(osg::Group* p) { m_character = p; return true; }
    bool setMainViewPtr(osgViewer::View* p) { m_mainView = p; return true; }
    bool setCompositeViewer(osgViewer::CompositeViewer* p) { m_viewer = p; return true; }
    bool setGroundSceneNode(osg::Switch* p) { m_ground = p; return true; }
    bool setOriginMarkerSceneNode(osg::Switch* p) { m_originMarker = p; return true; }
    bool setBaseAnimationSceneNode(osgAnimation::BasicAnimationManager* p) { m_animation = p; return true; }
    bool setRenderForHwnd(StageView::RenderForHwnd* p) { m_renderForHwnd = p; return true; }
    bool setRenderWindowQT(StageView::QTWidgetRender* p) { m_renderQt = p; return true; }
    bool setMainCameraViewEventHandler(StageView::ViewerResizeHandler* p) { m_resizeHandler = p; return true; }
    bool setRenderWindowQTSingleThread(StageView::QTWidgetRenderSingleThread* p) { m_renderSingle = p; return true; }
    bool setMainQWidget(QWidget* p) { m_mainWidget = p; return true; }
    bool setExecDir(const std::string& dir) { m_execDir = dir; return true; }
    bool setSpliterHelper(StageView::EasySpliterHelper* p) { m_spliterHelper = p; return true; }
    bool setMainRootItemPtr(StageView::EasySpliterItem* p) { m_mainRootItem = p; return true; }
    bool setRootSpliterPtr(StageView::EasySpliterItem* p) { m_rootSpliter = p; return true; }
    bool setViewSizeDirtyFlag(bool dirty) { m_viewSizeDirty = dirty; return true; }

    // Plain pointers hold no OSG reference: a registered object can be freed while its address is
    // still listed, so its owner has to keep it alive or set null.
    osg::Group* m_root = nullptr;
    osg::Group* m_default = nullptr;
    osg::Group* m_environment = nullptr;
    osg::Group* m_collision = nullptr;
    osgShadow::ShadowedScene* m_shadow = nullptr;
    osg::Group* m_character = nullptr;
    osgViewer::View* m_mainView = nullptr;
    osgViewer::CompositeViewer* m_viewer = nullptr;
    osg::Switch* m_ground = nullptr;
    osg::Switch* m_originMarker = nullptr;
    osgAnimation::BasicAnimationManager* m_animation = nullptr;
    StageView::RenderForHwnd* m_renderForHwnd = nullptr;
    StageView::QTWidgetRender* m_renderQt = nullptr;
    StageView::ViewerResizeHandler* m_resizeHandler = nullptr;
    StageView::QTWidgetRenderSingleThread* m_renderSingle = nullptr;
    QWidget* m_mainWidget = nullptr;
    std::string m_execDir;
    StageView::EasySpliterHelper* m_spliterHelper = nullptr;
    StageView::EasySpliterItem* m_mainRootItem = nullptr;
    StageView::EasySpliterItem* m_rootSpliter = nullptr;
    bool m_viewSizeDirty = false;

    static SceneCfgShare* mp_Ins;
};

}  // namespace FrameExchange
