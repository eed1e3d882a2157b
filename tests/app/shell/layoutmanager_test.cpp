// The window layout manager against its settings keys.
#include "app/shell/shellcontext.h"
#include "app/shell/ytlayoutmanager.h"
#include "app/shell/ytsettings.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class LayoutManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Emptied before any manager exists, so that each test begins as a first start.
        settings_.clear();
        scope_ = std::make_unique<ShellContextScope>(ctx());
    }
    ShellContext ctx()
    {
        ShellContext c;
        // The context holds a pointer to the fixture's settings, so it may be used only while the
        // fixture lives.
        c.settings = &settings_;
        return c;
    }
    YTSettings settings_;
    std::unique_ptr<ShellContextScope> scope_;
};

TEST_F(LayoutManagerTest, FirstStartCreatesTheFourBuiltInLayouts)
{
    {
        // The inner block ends this manager's life before the second one is made, which is what
        // gets its properties stored.
        YTLayoutManager m;
        m.initDefaultLayouts();
        EXPECT_EQ(m.layoutIds(), (QList<int>{0, 1, 2, 3}));
        EXPECT_EQ(m.currentLayout(), 0);
        EXPECT_EQ(m.nextId(), 4);
        EXPECT_EQ(m.layoutName(2), "Capture");
        LayoutContent user, def;
        // readUserLayout takes an id, while loadCurrentDefault works on the current layout. Layout
        // 3 therefore has to be made current before the two contents can be compared.
        m.readUserLayout(3, user);
        m.setCurrentLayout(3);
        m.loadCurrentDefault(def);
        EXPECT_EQ(user.mainWindowStatus, def.mainWindowStatus);
        EXPECT_TRUE(user.showMenu && user.showStatusBar && user.showCaptureToolbar && user.showSceneViewToolbar);
        EXPECT_EQ(user.windowState, 2);
        EXPECT_TRUE(user.geometry.isNull());
        // The new layout takes the next id, 4, and becomes current in place of 3, as the second
        // manager confirms. The blanks around its name are kept.
        EXPECT_EQ(m.newLayout("  walk  ", LayoutContent()), 4);
        EXPECT_EQ(m.layoutName(4), "  walk  ");
    }
    // The properties were written on destruction and are read back.
    YTLayoutManager again;
    // With layouts already stored, this call adds no second set of built-in ones.
    again.initDefaultLayouts();
    EXPECT_EQ(again.layoutIds(), (QList<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(again.currentLayout(), 4);
    EXPECT_EQ(again.nextId(), 5);
}

TEST_F(LayoutManagerTest, RemovingTheCurrentMakesTheFirstCurrentAndKeepsItsKeys)
{
    YTLayoutManager m;
    m.initDefaultLayouts();
    m.newLayout("mine", LayoutContent());
    // newLayout made its own layout current, so 0 is selected again to have the current one
    // removed.
    m.setCurrentLayout(0);
    m.removeLayout(0);
    EXPECT_EQ(m.layoutIds(), (QList<int>{1, 2, 3, 4}));
    EXPECT_EQ(m.currentLayout(), 1);
    // Removal takes the id out of the list only; content and name can still be read by id.
    EXPECT_TRUE(settings_.contains("UILayout3/layoutContent/0/user/windowState"));
    EXPECT_EQ(m.layoutName(0), "Full Function");
}

TEST_F(LayoutManagerTest, MissingNameIsInvalidAndMissingContentReadsDefaults)
{
    YTLayoutManager m;
    EXPECT_EQ(m.layoutName(42), "Invalid");
    LayoutContent c;
    // Both fields start with values other than the defaults, so the checks show that the read
    // overwrites them: false becomes true and 0 becomes 2.
    c.showMenu = false;
    c.windowState = 0;
    m.readUserLayout(42, c);
    EXPECT_TRUE(c.showMenu);
    EXPECT_EQ(c.windowState, 2);
    EXPECT_TRUE(c.mainWindowStatus.isEmpty());
}

TEST_F(LayoutManagerTest, SavingStoresTheUserContentOnlyAndResetReadsTheDefault)
{
    YTLayoutManager m;
    m.initDefaultLayouts();
    m.setCurrentLayout(1);
    LayoutContent moved;
    moved.showStatusBar = false;
    moved.geometry = QRect(10, 20, 300, 200);
    moved.windowState = 0;
    // Goes to the user content of layout 1; its default content must still show the status bar
    // afterwards.
    m.saveCurrentLayout(moved);
    LayoutContent user, def;
    m.loadCurrentUser(user);
    m.loadCurrentDefault(def);
    EXPECT_FALSE(user.showStatusBar);
    EXPECT_EQ(user.geometry, QRect(10, 20, 300, 200));
    EXPECT_TRUE(def.showStatusBar);
    // Read while the manager is alive, so the current id does not wait for destruction.
    EXPECT_EQ(settings_.value("UILayout3/layoutProperty/currentId").toInt(), 1);
}

}  // namespace
