/*
 * Checks that the layout and resize commands keep the viewer's views in step with the splitter
 * cells. The fixture registers a viewer, a main view, a splitter helper and a scene root in the
 * shared registry, which is where the command handlers find them. A test then runs a command
 * directly and reads the number of views and their viewports. The registry is filled before the
 * first command and released before the fixture's objects go away.
 */
#include "stage/frameexchange/scene_cfg_share.h"
#include "stage/stageview/splitter.h"
#include "stage/stageview/stage_view.h"
#include "stage/stageview/view_commands.h"

#include <osg/Group>
#include <osgViewer/CompositeViewer>
#include <osgViewer/View>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace FrameExchange {
// The test's own way to the registry's private setters.
struct SceneCfgShareTestPeer {
    // Looks the registry up on each call instead of caching it, since every test releases it.
    static SceneCfgShare* r() { return SceneCfgShare::instance(); }
    static void setViewer(osgViewer::CompositeViewer* v) { r()->setCompositeViewer(v); }
    static void setMainView(osgViewer::View* v) { r()->setMainViewPtr(v); }
    static void setHelper(StageView::EasySpliterHelper* h) { r()->setSpliterHelper(h); }
    static void setMainRoot(StageView::EasySpliterItem* i) { r()->setMainRootItemPtr(i); }
    static void setRoot(osg::Group* g) { r()->setRootSceneNode(g); }
};
}  // namespace FrameExchange

namespace {

using namespace StageView;
using BVHTaskCommand::TaskCommand;
using FrameExchange::SceneCfgShare;
using Peer = FrameExchange::SceneCfgShareTestPeer;

// A viewer without any GL context: views and viewports only.
class ViewsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        viewer = new osgViewer::CompositeViewer;
        mainView = new osgViewer::View;
        viewer->addView(mainView);
        scene = new osg::Group;
        root = std::make_unique<EasySpliter>(SplitRect{0, 0, 900, 600});
        // The null provider means that drags in these tests must work with nobody to notify.
        helper = std::make_unique<EasySpliterHelper>(root.get(), nullptr);
        Peer::setViewer(viewer.get());
        Peer::setMainView(mainView.get());
        Peer::setHelper(helper.get());
        Peer::setMainRoot(root.get());
        Peer::setRoot(scene.get());
    }
    // Runs before the members are destroyed, so the registry does not carry pointers to them into
    // the next test.
    void TearDown() override { SceneCfgShare::releaseIns(); }
    // Runs a layout command without the queue and returns whether it succeeded. The facade is
    // released after the command has run, so each call starts with a new one.
    bool layout(int value)
    {
        TaskCommand cmd;
        StageViewQTIns::instance()->ChangeViewLayout(static_cast<ViewLayout>(value), &cmd);
        const bool ok = cmd.ProcessExec();
        StageViewQTIns::releaseIns();
        return ok;
    }
    // The index must be below getNumViews(), as the viewer does not check it.
    const osg::Viewport* viewport(unsigned i) const { return viewer->getView(i)->getCamera()->getViewport(); }

    osg::ref_ptr<osgViewer::CompositeViewer> viewer;
    osg::ref_ptr<osgViewer::View> mainView;
    osg::ref_ptr<osg::Group> scene;
    std::unique_ptr<EasySpliter> root;
    // Declared after root, to which it points, so it is destroyed first.
    std::unique_ptr<EasySpliterHelper> helper;
};

struct ViewCase {
    int layout;
    bool ok;
    unsigned views;
};

// Printable case names ("layout 3"), not the bytes of the struct.
void PrintTo(const ViewCase& c, std::ostream* os)
{
    *os << "layout " << c.layout;
}

class LayoutViews : public ViewsTest, public ::testing::WithParamInterface<ViewCase> {};

TEST_P(LayoutViews, ExtraViewsFollowTheCells)
{
    const ViewCase& c = GetParam();
    // Starting from four views makes the smaller layouts remove views, layout 3 keep its four, and
    // the rejected value 7 leave them untouched.
    ASSERT_TRUE(layout(3));  // start from four views
    EXPECT_EQ(layout(c.layout), c.ok);
    EXPECT_EQ(viewer->getNumViews(), c.views);
    EXPECT_EQ(viewer->getView(0), mainView.get());
    EXPECT_EQ(SceneCfgShare::instance()->getRootSpliterPtr(), helper->rootSplitter());
    // Starts at 1 because SetUp gives the main view no scene. The extra views must share the
    // registered root.
    for (unsigned i = 1; i < viewer->getNumViews(); ++i)
        EXPECT_EQ(viewer->getView(i)->getSceneData(), scene.get());
}

INSTANTIATE_TEST_SUITE_P(Values, LayoutViews,
    ::testing::Values(
        ViewCase{0, true, 1}, ViewCase{1, true, 2}, ViewCase{2, true, 3}, ViewCase{3, true, 4}, ViewCase{7, false, 4}),
    [](const ::testing::TestParamInfo<ViewCase>& info) { return "Layout" + std::to_string(info.param.layout); });

TEST_F(ViewsTest, FourViewsGetTheirCellsViewports)
{
    ASSERT_TRUE(layout(3));
    EXPECT_EQ(viewport(0)->x(), 0);
    EXPECT_EQ(viewport(0)->width(), 598);
    EXPECT_EQ(viewport(0)->height(), 600);
    EXPECT_EQ(viewport(1)->x(), 602);
    // The cell is 198 high at the top of the widget, so its viewport starts at 600 - 198 = 402.
    EXPECT_EQ(viewport(1)->y(), 402);
    EXPECT_EQ(viewport(1)->width(), 298);
    EXPECT_EQ(viewport(1)->height(), 198);
    EXPECT_EQ(viewport(3)->y(), 0);

    // the view-size command re-applies them after a drag
    helper->arrange({});
    ASSERT_TRUE(layout(2));
    // x = 600 falls inside the root bar, which covers 598 to 601.
    ASSERT_TRUE(helper->onMousePress(600, 300));
    helper->onMouseMove(500, 300);
    helper->onMouseRelease(500, 300);
    TaskCommand resize;
    resize.setCmdExcImp(new ViewSizeChangeExcHandler(1.0));
    EXPECT_TRUE(resize.ProcessExec());
    // The drag moved the bar 100 to the left: 598 - 100 = 498 for the first view, and the next one
    // starts after the 4 px bar at 502.
    EXPECT_EQ(viewport(0)->width(), 498);
    EXPECT_EQ(viewport(1)->x(), 502);
    // top-right cell shown at the top
    EXPECT_EQ(viewport(1)->y() + viewport(1)->height(), 600);
}

}  // namespace
