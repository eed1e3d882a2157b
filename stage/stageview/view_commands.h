/*
 * Declares two viewer commands and the viewport helpers behind them. Both commands store the pixel
 * ratio when they are made, so a changed ratio needs a new command. The layout command splits its
 * work, with cells in Prepare and views in Execute, and the views rely on the cells being there.
 * The size command has nothing to prepare.
 */
#pragma once
// View-layout and view-size commands: cells to views and viewports.
#include "external/bvhtypes/bvh_types.h"
#include "stage/stageview/splitter.h"

namespace osg { class Camera; }
namespace osgViewer { class View; }

namespace StageView {

void applyCellViewport(osg::Camera* camera, const CellViewport& vp);

// Gives every view the viewport of its cell (view i shows cell i).
bool applyCellsToViews(double pixelRatio);

class ViewControlForQTCmdExcHandler : public BVHTaskCommand::ICmdExcDelegate {
public:
    ViewControlForQTCmdExcHandler(int layout, double pixelRatio)
        : ICmdExcDelegate(0, 5), m_layout(layout), m_pixelRatio(pixelRatio) {}
    bool Prepare() override { return buildCells(); }
    bool Execute() override { return applyViews(); }
    bool Finish() override { return true; }

    bool buildCells();
    bool applyViews();
    osgViewer::View* createExtraView(const CellViewport& vp);

private:
    // Kept as an int; buildCells checks its range.
    int m_layout;
    double m_pixelRatio;
};

class ViewSizeChangeExcHandler : public BVHTaskCommand::ICmdExcDelegate {
public:
    explicit ViewSizeChangeExcHandler(double pixelRatio) : ICmdExcDelegate(0, 35), m_pixelRatio(pixelRatio) {}
    bool Prepare() override { return true; }
    bool Execute() override { return applyViewSizes(); }
    bool Finish() override { return true; }

    bool applyViewSizes();

private:
    double m_pixelRatio;
};

}  // namespace StageView
