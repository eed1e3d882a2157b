/*
 * Divides one rectangle among two to four view cells with draggable bars between them, and maps a
 * cell to an OpenGL viewport. The helper builds a binary tree of splitters with the cells as
 * leaves; a rectangle set at the root flows down, each splitter dividing its share by its ratio
 * around a 4-pixel bar. A mouse press collects the bars under the pointer, moves shift them and
 * store new ratios, and release ends the drag. The redraw provider hears of drags and changed
 * sizes and draws the bars. The helper owns the cells, directly or through the tree, so arranging
 * new ones deletes the old.
 */
#include "stage/stageview/splitter.h"

namespace StageView {

EasySpliterItem::~EasySpliterItem() = default;
IRedrawProvider::~IRedrawProvider() = default;

EasySpliter::~EasySpliter()
{
    delete m_first;
    delete m_second;
}

void EasySpliter::setRect(const SplitRect& rect)
{
    m_cell = rect;
    if (m_first && m_second)
        layout();
}

// Children are compared slot by slot, so one that is to survive the call must stay in its own
// slot.
void EasySpliter::setChildren(EasySpliterItem* first, EasySpliterItem* second)
{
    if (m_first != first)
        delete m_first;
    if (m_second != second)
        delete m_second;
    m_first = first;
    m_second = second;
}

void EasySpliter::layout()
{
    if (m_stacked)
        splitStacked();
    else
        splitSideBySide();
}

void EasySpliter::splitSideBySide()
{
    // With no area or a missing child, the bar and child rectangles stay as they were.
    if (m_cell.width == 0 || m_cell.height == 0 || !m_first || !m_second)
        return;
    const double r = m_ratio;
    // The ratio is first to second, and each side gives up 2 pixels for the bar. Width 904 at
    // ratio 2 gives 600 for the first, the bar at 600 and 299 for the second, which starts at 604;
    // truncation loses one pixel.
    const int a = static_cast<int>(r / (r + 1) * m_cell.width - 2);
    m_bar = SplitRect{m_cell.x + a, m_cell.y, 4, m_cell.height};
    m_first->setRect(SplitRect{m_cell.x, m_cell.y, a, m_cell.height});
    m_second->setRect(
        SplitRect{m_cell.x + a + 4, m_cell.y, static_cast<int>(m_cell.width / (r + 1) - 2), m_cell.height});
}

void EasySpliter::splitStacked()
{
    if (m_cell.width == 0 || m_cell.height == 0 || !m_first || !m_second)
        return;
    const double r = m_ratio;
    const int a = static_cast<int>(r / (r + 1) * m_cell.height - 2);
    m_bar = SplitRect{m_cell.x, m_cell.y + a, m_cell.width, 4};
    m_first->setRect(SplitRect{m_cell.x, m_cell.y, m_cell.width, a});
    m_second->setRect(
        SplitRect{m_cell.x, m_cell.y + a + 4, m_cell.width, static_cast<int>(m_cell.height / (r + 1) - 2)});
}

void EasySpliter::moveBar(int dx, int dy)
{
    if (!m_first || !m_second)
        return;
    // Works on copies, so a refused move leaves bar, ratio and children untouched.
    SplitRect a = m_first->rect();
    SplitRect b = m_second->rect();
    if (m_stacked) {
        b.y += dy;
        a.height += dy;
        b.height -= dy;
        // Both sides must keep at least 11 pixels, or the whole step is refused.
        if (a.height <= 10 || b.height <= 10)
            return;
        m_bar.y += dy;
        // Without the new ratio, the next layout() would put the bar back where it was.
        m_ratio = double(a.height) / double(b.height);
    } else {
        b.x += dx;
        a.width += dx;
        b.width -= dx;
        if (a.width <= 10 || b.width <= 10)
            return;
        m_bar.x += dx;
        m_ratio = double(a.width) / double(b.width);
    }
    m_first->setRect(a);
    m_second->setRect(b);
}

bool EasySpliter::barContains(int x, int y) const
{
    // Both edges count, so a 4-pixel bar at 600 answers to 600 through 604.
    return x >= m_bar.x && x <= m_bar.x + m_bar.width && y >= m_bar.y && y <= m_bar.y + m_bar.height;
}

CellViewport mapCellToViewport(const SplitRect& cell, int rootWidth, int rootHeight, double pixelRatio)
{
    int y = 0;
    int h = cell.height;
    // Cells measure y downwards and OpenGL upwards, so the space below the cell becomes the
    // viewport's y. A gap under 3 pixels is absorbed into the height instead, and a negative one
    // trims it.
    const int gapBelow = rootHeight - cell.y - cell.height;
    if (gapBelow < 3)
        h = cell.height + gapBelow;
    else
        y = gapBelow;
    int w = cell.width;
    const int gapRight = rootWidth - cell.x - cell.width;
    // Closes the pixel lost to truncation: a cell from 604 to 903 in a root 904 wide becomes 300
    // wide.
    if (gapRight < 3)
        w = rootWidth - cell.x;
    CellViewport vp;
    vp.x = static_cast<int>(cell.x * pixelRatio);
    vp.y = static_cast<int>(y * pixelRatio);
    vp.width = static_cast<int>(w * pixelRatio);
    vp.height = static_cast<int>(h * pixelRatio);
    vp.aspect = h > 0 ? double(w) / double(h) : 1.0;
    return vp;
}

EasySpliterHelper::EasySpliterHelper(EasySpliter* mainRootItem, IRedrawProvider* provider)
    : m_mainRoot(mainRootItem), m_provider(provider)
{
}

EasySpliterHelper::~EasySpliterHelper() { dropTree(); }

void EasySpliterHelper::dropTree()
{
    // Deleting the root deletes nested splitters and their cells. Cells are in the tree or in the
    // loose list, not both, so none is deleted twice; the bar pointers cleared below own nothing.
    delete m_root;
    m_root = nullptr;
    for (EasySpliterItem* c : m_looseCells)
        delete c;
    m_looseCells.clear();
    m_cells.clear();
    m_bars.clear();
    m_grabbed.clear();
    m_hovered = nullptr;
    m_dragging = false;
}

EasySpliter* EasySpliterHelper::arrange(const std::vector<EasySpliterItem*>& cells)
{
    // The old cells die here, so the caller must pass new ones, not those already held.
    dropTree();
    m_cells = cells;
    if (m_cells.empty())
        return nullptr;
    const SplitRect whole = m_mainRoot ? m_mainRoot->rect() : SplitRect{};
    const std::size_t n = m_cells.size();
    // One cell fills the whole area; more than four get no splitter and keep their own rectangles.
    // Either way the loose list owns them.
    if (n == 1 || n > 4) {
        if (n == 1)
            m_cells[0]->setRect(whole);
        m_looseCells = m_cells;
        return nullptr;
    }
    auto* root = new EasySpliter(whole);
    if (n == 2) {
        root->setRatio(1.0);
        root->setChildren(m_cells[0], m_cells[1]);
        root->layout();
        m_bars = {root};
    } else if (n == 3) {
        auto* right = new EasySpliter(whole);
        right->setStacked(true);
        right->setRatio(1.0);
        right->setChildren(m_cells[1], m_cells[2]);
        right->layout();
        // The first cell takes about two thirds of the width, the stacked pair the rest.
        root->setRatio(2.0);
        root->setChildren(m_cells[0], right);
        root->layout();
        m_bars = {right, root};
    } else {
        auto* lower = new EasySpliter(whole);
        lower->setStacked(true);
        lower->setRatio(1.0);
        lower->setChildren(m_cells[2], m_cells[3]);
        auto* right = new EasySpliter(whole);
        right->setStacked(true);
        // One third above, two thirds below; the lower splitter halves its part, so the three
        // right cells end up about equally high.
        right->setRatio(0.5);
        right->setChildren(m_cells[1], lower);
        root->setRatio(2.0);
        root->setChildren(m_cells[0], right);
        // the root lays out the right column, which lays out the lower splitter
        root->layout();
        m_bars = {root, lower, right};
    }
    m_root = root;
    return root;
}

bool EasySpliterHelper::onMousePress(int x, int y)
{
    // Where bars meet, several can be grabbed at once, and each then follows the pointer along its
    // own axis.
    m_grabbed.clear();
    for (EasySpliter* bar : m_bars)
        if (bar->barContains(x, y))
            m_grabbed.push_back(bar);
    if (m_grabbed.empty())
        return false;
    m_lastX = x;
    m_lastY = y;
    if (m_provider)
        m_provider->setSplitterDragging(true);
    m_dragging = true;
    return true;
}

void EasySpliterHelper::dragTo(int x, int y)
{
    const int dx = x - m_lastX;
    const int dy = y - m_lastY;
    if (dx == 0 && dy == 0)
        return;
    // Steps are relative to the last position, so it must advance with each one.
    m_lastX = x;
    m_lastY = y;
    for (EasySpliter* bar : m_grabbed) {
        bar->moveBar(dx, dy);
        if (m_provider)
            m_provider->setViewSizeDirty(true);
    }
}

void EasySpliterHelper::hover(int x, int y)
{
    // The first match in the list wins, so one bar at most is highlighted even where two meet.
    for (EasySpliter* bar : m_bars) {
        if (bar->barContains(x, y)) {
            if (m_hovered && m_hovered != bar)
                m_hovered->setHighlighted(false);
            bar->setHighlighted(true);
            m_hovered = bar;
            return;
        }
    }
    if (m_hovered) {
        m_hovered->setHighlighted(false);
        if (m_provider)
            m_provider->setViewSizeDirty(true);
        m_hovered = nullptr;
    }
}

void EasySpliterHelper::onMouseMove(int x, int y)
{
    if (m_dragging)
        dragTo(x, y);
    else
        hover(x, y);
}

bool EasySpliterHelper::onMouseRelease(int x, int y)
{
    if (m_provider)
        m_provider->setSplitterDragging(false);
    if (!m_dragging)
        return false;
    // Applies any movement since the last move event, so it must run before the grabbed list is
    // cleared.
    dragTo(x, y);
    m_lastX = 0;
    m_lastY = 0;
    m_grabbed.clear();
    if (m_provider) {
        m_provider->setViewSizeDirty(true);
        m_provider->setSplitterDragging(false);
    }
    m_dragging = false;
    hover(x, y);
    return true;
}

void EasySpliterHelper::drawBars()
{
    if (!m_provider)
        return;
    for (EasySpliter* s : m_bars) {
        const SplitRect b = s->barRect();
        const SplitRect c = s->rect();
        if (s->stacked()) {
            // The line runs along the bar's middle with the bar's thickness as its width: a bar at
            // y 298, 4 high, is drawn at 300.
            const int y = b.y + b.height / 2;
            m_provider->drawSplitLine(s->highlighted(), b.height, b.x, y, b.x + c.width, y);
        } else {
            const int x = b.x + b.width / 2;
            m_provider->drawSplitLine(s->highlighted(), b.width, x, b.y, x, b.y + b.height);
        }
    }
}

}  // namespace StageView
