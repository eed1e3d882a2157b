/*
 * Maps the splitter's cells to the views of the composite viewer. A layout change first arranges
 * new cells in the shared helper, then rebuilds the views from them: the main view takes cell 0
 * and a new view is made for each further cell. A size change keeps the views and refits their
 * cameras. The objects involved are fetched from SceneCfgShare on each call, and a missing one
 * makes the step return false.
 */
#include "stage/stageview/view_commands.h"

#include "stage/frameexchange/scene_cfg_share.h"
#include "stage/stageview/camera_manipulator.h"

#include <osgViewer/CompositeViewer>
#include <osgViewer/View>

namespace StageView {

using FrameExchange::SceneCfgShare;

// Viewport and projection go together: a projection kept from another cell shape would stretch the
// picture. The vertical field of view is 30 degrees, and depth runs from 1 to 10000.
void applyCellViewport(osg::Camera* camera, const CellViewport& vp)
{
    camera->setViewport(vp.x, vp.y, vp.width, vp.height);
    camera->setProjectionMatrixAsPerspective(30.0, vp.aspect, 1.0, 10000.0);
}

bool applyCellsToViews(double pixelRatio)
{
    SceneCfgShare* reg = SceneCfgShare::instance();
    EasySpliterHelper* helper = reg->getSpliterHelper();
    EasySpliterItem* rootItem = reg->getMainRootItemPtr();
    osgViewer::CompositeViewer* viewer = reg->getCompositeViewer();
    if (!helper || !rootItem || !viewer || helper->cells().empty())
        return false;
    const SplitRect whole = rootItem->rect();
    const auto& cells = helper->cells();
    // Stops at the shorter list: a view without a cell keeps its viewport, and a cell without a
    // view is passed over.
    for (unsigned i = 0; i < viewer->getNumViews() && i < cells.size(); ++i)
        applyCellViewport(viewer->getView(i)->getCamera(),
                          mapCellToViewport(cells[i]->rect(), whole.width, whole.height, pixelRatio));
    return true;
}

bool ViewControlForQTCmdExcHandler::buildCells()
{
    SceneCfgShare* reg = SceneCfgShare::instance();
    EasySpliterItem* rootItem = reg->getMainRootItemPtr();
    EasySpliterHelper* helper = reg->getSpliterHelper();
    if (!rootItem || !helper)
        return false;
    const SplitRect whole = rootItem->rect();
    std::vector<EasySpliterItem*> cells;
    // Makes m_layout + 1 cells, so a value of 3 makes four. A value outside the range makes none,
    // and the helper is handed an empty list.
    if (m_layout >= ViewLayout_One && m_layout <= ViewLayout_Four)
        for (int i = 0; i <= m_layout; ++i)
            cells.push_back(new EasySpliter(whole));
    reg->setRootSpliterPtr(helper->arrange(cells));
    return true;
}

bool ViewControlForQTCmdExcHandler::applyViews()
{
    SceneCfgShare* reg = SceneCfgShare::instance();
    EasySpliterHelper* helper = reg->getSpliterHelper();
    EasySpliterItem* rootItem = reg->getMainRootItemPtr();
    osgViewer::CompositeViewer* viewer = reg->getCompositeViewer();
    osgViewer::View* mainView = reg->getMainViewPtr();
    if (!helper || !rootItem || helper->cells().empty() || !viewer || !mainView)
        return false;
    // Counts down because removing a view moves the later ones up a place; counting up would skip
    // some. The main view stays, as the extra views take their graphics context from it.
    for (unsigned i = viewer->getNumViews(); i-- > 0;) {
        osgViewer::View* v = viewer->getView(i);
        if (v != mainView)
            viewer->removeView(v);
    }
    const SplitRect whole = rootItem->rect();
    const auto& cells = helper->cells();
    applyCellViewport(mainView->getCamera(),
                      mapCellToViewport(cells[0]->rect(), whole.width, whole.height, m_pixelRatio));
    for (std::size_t i = 1; i < cells.size(); ++i)
        createExtraView(mapCellToViewport(cells[i]->rect(), whole.width, whole.height, m_pixelRatio));
    return true;
}

// The viewer holds the new view, so the plain pointer returned is good while the view stays in the
// viewer.
osgViewer::View* ViewControlForQTCmdExcHandler::createExtraView(const CellViewport& vp)
{
    SceneCfgShare* reg = SceneCfgShare::instance();
    osgViewer::View* mainView = reg->getMainViewPtr();
    osgViewer::CompositeViewer* viewer = reg->getCompositeViewer();
    if (!mainView || !viewer)
        return nullptr;
    osg::ref_ptr<osgViewer::View> view = new osgViewer::View;
    osg::Camera* camera = view->getCamera();
    osg::Camera* mainCamera = mainView->getCamera();
    // Sharing the main camera's context and buffers makes the extra view draw into its own part of
    // the same surface.
    camera->setGraphicsContext(mainCamera->getGraphicsContext());
    camera->setClearColor(osg::Vec4(0.1f, 0.1f, 0.1f, 1.0f));
    camera->setDrawBuffer(mainCamera->getDrawBuffer());
    camera->setReadBuffer(mainCamera->getReadBuffer());
    applyCellViewport(camera, vp);
    view->setSceneData(reg->getRootScenNode());
    osg::ref_ptr<SceneGraphCameraManipulator> manipulator = new SceneGraphCameraManipulator;
    manipulator->setNode(reg->getDefaultSceneNode());
    view->setCameraManipulator(manipulator, true);
    view->addEventHandler(new QtEscKeyEventHandler);
    viewer->addView(view);
    return view.get();
}

bool ViewSizeChangeExcHandler::applyViewSizes() { return applyCellsToViews(m_pixelRatio); }

}  // namespace StageView
