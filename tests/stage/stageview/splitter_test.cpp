/*
 * Tests the splitter tree that divides a widget into cells with draggable bars between them, using
 * plain rectangles and no window. A small harness creates the cells for a layout and hands them to
 * the helper, which links them into a tree of two-way splits and keeps a list of the bars. Mouse
 * positions go into the helper, and the results are read from the cell and bar rectangles and from
 * a provider that records the callbacks. Rectangles count y downwards from the top, while the
 * viewports mapped from them count y upwards from the bottom.
 */
#include "stage/stageview/splitter.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace StageView;

struct Line {
    bool hot;
    int width, x1, y1, x2, y2;
};

// Stands in for the widget: it keeps the lines in drawing order and counts the dirty calls,
// because the flag alone cannot show a second call once it is true.
class RecordingProvider : public IRedrawProvider {
public:
    void drawSplitLine(bool highlighted, int width, int x1, int y1, int x2, int y2) override
    {
        lines.push_back(Line{highlighted, width, x1, y1, x2, y2});
    }
    void setViewSizeDirty(bool d) override { dirty = d; ++dirtyCalls; }
    void setSplitterDragging(bool d) override { splitterDragging = d; }
    std::vector<Line> lines;
    bool dirty = false;
    int dirtyCalls = 0;
};

// The helper keeps pointers to root and provider, so it is declared last: it is then constructed
// after them and destroyed before them.
struct Stage {
    explicit Stage(int w, int h) : root(SplitRect{0, 0, w, h}), helper(&root, &provider) {}
    // Creates layout + 1 cells for layouts 0 to 3 and none for other values, so layout 7 passes an
    // empty list. The result may be null, as it is for a single cell.
    EasySpliter* arrange(int layout)
    {
        std::vector<EasySpliterItem*> cells;
        if (layout >= 0 && layout <= 3)
            for (int i = 0; i <= layout; ++i)
                cells.push_back(new EasySpliter(root.rect()));
        return helper.arrange(cells);
    }
    RecordingProvider provider;
    EasySpliter root;
    EasySpliterHelper helper;
};

struct LayoutCase {
    int layout;
    std::size_t cells;
    bool hasRoot;
    // bars in list order, named by what they split
    std::vector<const char*> bars;
};

// Printable case names ("layout 3"): the bytes of the struct hold padding and pointers.
void PrintTo(const LayoutCase& c, std::ostream* os)
{
    *os << "layout " << c.layout;
}

class LayoutTable : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(LayoutTable, CellsAndBars)
{
    const LayoutCase& c = GetParam();
    Stage s(900, 600);
    EasySpliter* root = s.arrange(c.layout);
    EXPECT_EQ(s.helper.cells().size(), c.cells);
    EXPECT_EQ(root != nullptr, c.hasRoot);
    // Must stop the test on a mismatch, since the loop indexes both lists. For layouts without a
    // root the list is empty, so root is not dereferenced.
    ASSERT_EQ(s.helper.bars().size(), c.bars.size());
    for (std::size_t i = 0; i < c.bars.size(); ++i) {
        EasySpliter* bar = s.helper.bars()[i];
        const std::string what = c.bars[i];
        if (what == "root") {
            EXPECT_EQ(bar, root);
        } else if (what == "right") {
            EXPECT_EQ(bar, root->second());
        } else if (what == "lower") {
            // The tree leans to the right: the root's second child is the right column, and that
            // column's second child splits its lower part.
            EXPECT_EQ(bar, static_cast<EasySpliter*>(root->second())->second());
        }
    }
    if (c.cells == 1) {
        EXPECT_EQ(s.helper.cells()[0]->rect(), (SplitRect{0, 0, 900, 600}));
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, LayoutTable,
    ::testing::Values(LayoutCase{0, 1, false, {}}, LayoutCase{1, 2, true, {"root"}},
        LayoutCase{2, 3, true, {"right", "root"}}, LayoutCase{3, 4, true, {"root", "lower", "right"}},
        LayoutCase{7, 0, false, {}}),
    [](const ::testing::TestParamInfo<LayoutCase>& info) { return "Layout" + std::to_string(info.param.layout); });

TEST(Splitter, FourViewsOn900x600)
{
    Stage s(900, 600);
    EasySpliter* root = s.arrange(3);
    const auto& cells = s.helper.cells();
    // Across, 598 + 4 + 298 makes 900. Down the right column, 198 + 4 + 197 + 4 + 197 makes 600,
    // so the bars and cells leave no pixel over.
    EXPECT_EQ(cells[0]->rect(), (SplitRect{0, 0, 598, 600}));
    EXPECT_EQ(root->barRect(), (SplitRect{598, 0, 4, 600}));
    EXPECT_EQ(cells[1]->rect(), (SplitRect{602, 0, 298, 198}));
    EXPECT_EQ(cells[2]->rect(), (SplitRect{602, 202, 298, 197}));
    EXPECT_EQ(cells[3]->rect(), (SplitRect{602, 403, 298, 197}));
    auto* right = static_cast<EasySpliter*>(root->second());
    auto* lower = static_cast<EasySpliter*>(right->second());
    EXPECT_EQ(right->barRect().y, 198);
    EXPECT_EQ(lower->barRect().y, 399);
    const CellViewport vp = mapCellToViewport(cells[1]->rect(), 900, 600, 1.0);
    EXPECT_EQ(vp.x, 602);
    // The y axis is flipped: 600 - (0 + 198) = 402.
    EXPECT_EQ(vp.y, 402);
    EXPECT_EQ(vp.width, 298);
    EXPECT_EQ(vp.height, 198);
}

TEST(Splitter, ViewportMappingClosesSmallGapsAndScales)
{
    // bottom-left cell of a side-by-side layout: gap below 0, gap right 302
    CellViewport vp = mapCellToViewport(SplitRect{0, 0, 598, 600}, 900, 600, 2.0);
    EXPECT_EQ(vp.x, 0);
    EXPECT_EQ(vp.y, 0);
    // The scale is applied after the gaps are judged in widget pixels: 598 * 2 = 1196. The gap of
    // 302 on the right belongs to the neighbouring cell and stays.
    EXPECT_EQ(vp.width, 1196);
    EXPECT_EQ(vp.height, 1200);
    // a cell 2 px short of the bottom and right edges is stretched to them
    vp = mapCellToViewport(SplitRect{602, 403, 296, 195}, 900, 600, 1.0);
    // The cell ends at 602 + 296 = 898 and 403 + 195 = 598. Closing both gaps adds 2 to the width
    // and the height, and the aspect is taken from the stretched size.
    EXPECT_EQ(vp.y, 0);
    EXPECT_EQ(vp.height, 197);
    EXPECT_EQ(vp.width, 298);
    EXPECT_DOUBLE_EQ(vp.aspect, 298.0 / 197.0);
}

TEST(Splitter, TopRightCellOfThreeViewsSitsAtTheTop)
{
    Stage s(900, 600);
    s.arrange(2);
    const SplitRect c1 = s.helper.cells()[1]->rect();
    const CellViewport vp = mapCellToViewport(c1, 900, 600, 1.0);
    EXPECT_EQ(vp.y + vp.height, 600);
}

TEST(Splitter, DragStopsAtTenPixels)
{
    Stage s(900, 600);
    EasySpliter* root = s.arrange(1);
    // Two pixels in is the middle of the 4 px bar.
    const int barX = root->barRect().x + 2;
    ASSERT_TRUE(s.helper.onMousePress(barX, 300));
    EXPECT_TRUE(s.provider.splitterDragging);
    // drag far left: stops before the left cell shrinks to 10 px
    for (int x = barX; x >= 0; x -= 5)
        s.helper.onMouseMove(x, 300);
    const int leftWidth = s.helper.cells()[0]->rect().width;
    // The mouse moves in steps of 5, and a step that would leave 10 px or less is refused, so the
    // bar can come to rest with 11 to 15 px on its left.
    EXPECT_GT(leftWidth, 10);
    EXPECT_LE(leftWidth, 15);
    EXPECT_TRUE(s.provider.dirty);
    // moving back moves it again
    s.helper.onMouseMove(200, 300);
    EXPECT_GT(s.helper.cells()[0]->rect().width, leftWidth);
    EXPECT_TRUE(s.helper.onMouseRelease(200, 300));
    EXPECT_FALSE(s.provider.splitterDragging);
    EXPECT_FALSE(s.helper.dragging());
    const SplitRect a = s.helper.cells()[0]->rect();
    const SplitRect b = s.helper.cells()[1]->rect();
    EXPECT_EQ(a.width + 4 + b.width, 900);
    // A drag must store the new ratio, because a later resize lays the cells out from it. Without
    // that the bar would jump back.
    EXPECT_DOUBLE_EQ(root->ratio(), double(a.width) / double(b.width));
    EXPECT_EQ(root->barRect().x, a.width);
}

TEST(Splitter, PressWhereBarsTouchDragsBoth)
{
    Stage s(900, 600);
    EasySpliter* root = s.arrange(3);
    auto* right = static_cast<EasySpliter*>(root->second());
    // (602, 200): right edge of the root bar, inside the right column's bar
    ASSERT_TRUE(s.helper.onMousePress(602, 200));
    s.helper.onMouseMove(592, 230);
    s.helper.onMouseRelease(592, 230);
    // The mouse moved by (-10, +30). The root bar follows the x part, 598 - 10 = 588, and the
    // column's bar the y part, 198 + 30 = 228.
    EXPECT_EQ(root->barRect().x, 588);
    EXPECT_EQ(right->barRect().y, 228);
    EXPECT_EQ(s.helper.cells()[1]->rect().height, 228);
    // a press away from every bar starts nothing
    EXPECT_FALSE(s.helper.onMousePress(100, 100));
    EXPECT_FALSE(s.provider.splitterDragging);
}

TEST(Splitter, HoverHighlightsAndDrawsBars)
{
    Stage s(900, 600);
    EasySpliter* root = s.arrange(2);
    s.helper.onMouseMove(600, 300);
    EXPECT_TRUE(root->highlighted());
    s.helper.drawBars();
    ASSERT_EQ(s.provider.lines.size(), 2u);
    // right column first: stacked, so a horizontal line through the bar's middle
    const Line& col = s.provider.lines[0];
    const auto* right = static_cast<EasySpliter*>(root->second());
    EXPECT_FALSE(col.hot);
    EXPECT_EQ(col.width, 4);
    // Lines are drawn along their centre, so a 4 px line at an offset of 2 covers the bar exactly.
    EXPECT_EQ(col.y1, right->barRect().y + 2);
    EXPECT_EQ(col.x2 - col.x1, right->rect().width);
    const Line& r = s.provider.lines[1];
    EXPECT_TRUE(r.hot);
    EXPECT_EQ(r.x1, root->barRect().x + 2);
    EXPECT_EQ(r.y2, 600);
    const int dirtyBefore = s.provider.dirtyCalls;
    s.helper.onMouseMove(100, 100);
    EXPECT_FALSE(root->highlighted());
    // Leaving the bar has to ask for another redraw, or the highlight would stay on screen.
    EXPECT_GT(s.provider.dirtyCalls, dirtyBefore);
}

TEST(Splitter, ResizeLaysOutFromRatios)
{
    Stage s(900, 600);
    EasySpliter* root = s.arrange(3);
    root->setRect(SplitRect{0, 0, 1800, 1200});
    // Doubling the old 598 would give 1196. The layout is worked out again from the ratio, which
    // gives 1198.
    EXPECT_EQ(s.helper.cells()[0]->rect().width, 1198);
    // Rounding in the stacked cells may leave the last one a few pixels off the bottom edge, hence
    // the tolerance.
    EXPECT_NEAR(s.helper.cells()[3]->rect().y + s.helper.cells()[3]->rect().height, 1200, 4);
    // a zero-sized widget lays nothing out
    EasySpliter empty(SplitRect{0, 0, 0, 0});
    empty.setChildren(new EasySpliter(SplitRect{}), new EasySpliter(SplitRect{}));
    empty.layout();
    EXPECT_EQ(empty.barRect(), (SplitRect{}));
}

}  // namespace
