#pragma once
// View cells and the draggable bars between them. Plain geometry: no GL, no Qt widgets.
#include <QColor>

#include <vector>

namespace StageView {

struct SplitRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

inline bool operator==(const SplitRect& a, const SplitRect& b)
{
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

class EasySpliterItem {
public:
    virtual void setRect(const SplitRect& rect) = 0;
    virtual void getRect(SplitRect& rect) const = 0;
    virtual SplitRect rect() const = 0;
    virtual ~EasySpliterItem();
};

class EasySpliterHelper;

// Where the splitter draws, and whom it tells about drags and dirty viewports.
class IRedrawProvider {
public:
    virtual void drawSplitLine(bool highlighted, int width, int x1, int y1, int x2, int y2) = 0;
    virtual void setViewSizeDirty(bool dirty) = 0;
    virtual void setSplitterDragging(bool dragging) = 0;
    virtual ~IRedrawProvider();

    EasySpliterItem* rootSplitter = nullptr;
    EasySpliterItem* mainRootItem = nullptr;
    EasySpliterHelper* splitterHelper = nullptr;
    QColor barColor{32, 35, 41, 255};
    QColor hotBarColor{64, 70, 82, 255};
    bool splitterDragging = false;
};

// A view cell without children, a splitter with two.
class EasySpliter : public EasySpliterItem {
public:
    explicit EasySpliter(const SplitRect& cell) : m_cell(cell) {}
    ~EasySpliter() override;
    EasySpliter(const EasySpliter&) = delete;
    EasySpliter& operator=(const EasySpliter&) = delete;

    void setRect(const SplitRect& rect) override;
    void getRect(SplitRect& rect) const override { rect = m_cell; }
    SplitRect rect() const override { return m_cell; }

    // Takes ownership of both children.
    void setChildren(EasySpliterItem* first, EasySpliterItem* second);
    void setStacked(bool stacked) { m_stacked = stacked; }
    void setRatio(double ratio) { m_ratio = ratio; }
    void setHighlighted(bool on) { m_highlighted = on; }

    void layout();
    void splitSideBySide();
    void splitStacked();
    void moveBar(int dx, int dy);
    bool barContains(int x, int y) const;

    bool stacked() const { return m_stacked; }
    double ratio() const { return m_ratio; }
    bool highlighted() const { return m_highlighted; }
    SplitRect barRect() const { return m_bar; }
    EasySpliterItem* first() const { return m_first; }
    EasySpliterItem* second() const { return m_second; }

private:
    SplitRect m_bar;
    SplitRect m_cell;
    double m_ratio = 1.0;
    bool m_stacked = false;
    bool m_highlighted = false;
    EasySpliterItem* m_first = nullptr;
    EasySpliterItem* m_second = nullptr;
};

// OpenGL viewport of a cell (device pixels, origin bottom left) and the aspect of its
// projection.
struct CellViewport {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    double aspect = 1.0;
};

CellViewport mapCellToViewport(const SplitRect& cell, int rootWidth, int rootHeight, double pixelRatio);

// Cells and bars of the GL widget; the mouse side of dragging.
class EasySpliterHelper {
public:
    EasySpliterHelper(EasySpliter* mainRootItem, IRedrawProvider* provider);
    ~EasySpliterHelper();
    EasySpliterHelper(const EasySpliterHelper&) = delete;
    EasySpliterHelper& operator=(const EasySpliterHelper&) = delete;

    // Takes ownership of the cells; returns the new root splitter (null for one cell).
    EasySpliter* arrange(const std::vector<EasySpliterItem*>& cells);

    bool onMousePress(int x, int y);
    void onMouseMove(int x, int y);
    bool onMouseRelease(int x, int y);
    void drawBars();

    const std::vector<EasySpliterItem*>& cells() const { return m_cells; }
    const std::vector<EasySpliter*>& bars() const { return m_bars; }
    EasySpliter* rootSplitter() const { return m_root; }
    EasySpliter* mainRootItem() const { return m_mainRoot; }
    bool dragging() const { return m_dragging; }

private:
    void hover(int x, int y);
    void dragTo(int x, int y);
    void dropTree();

    std::vector<EasySpliterItem*> m_cells;
    std::vector<EasySpliter*> m_bars;
    std::vector<EasySpliter*> m_grabbed;
    int m_lastX = 0;
    int m_lastY = 0;
    EasySpliter* m_mainRoot;
    EasySpliter* m_root = nullptr;
    std::vector<EasySpliterItem*> m_looseCells;  // cells no splitter owns
    IRedrawProvider* m_provider;
    EasySpliter* m_hovered = nullptr;
    bool m_dragging = false;
};

}  // namespace StageView
