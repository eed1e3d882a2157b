#pragma once
// The 3D stage on screen: the facade the player drives.
#include "external/bvhtypes/bvh_types.h"

#include <QPointer>

class QWidget;

namespace StageView {

class QTWidgetRenderSingleThread;

class StageViewQTIns {
public:
    static StageViewQTIns* instance();
    static void releaseIns();

    // Creates the render widget inside the parent and starts drawing. After a failure a
    // later call tears the failed widget down and tries again; after success it returns
    // true and creates nothing.
    bool initalRenderIns(QWidget* parent);
    // Queues the command for the next paint. False without render widget.
    bool pushPreFrameUpdateCmd(BVHTaskCommand::TaskCommand* command);
    bool EnableRenderUpdate();
    bool DisableRenderUpdate();

    // Attach a handler to the command; the caller pushes it.
    bool ChangeGroundVisible(bool visible, BVHTaskCommand::TaskCommand* command);
    bool ChangeShadowVisible(bool visible, BVHTaskCommand::TaskCommand* command);
    bool ChangeOriginMarkerVisible(bool visible, BVHTaskCommand::TaskCommand* command);
    bool ChangeCenterOfMassShow(bool show, BVHTaskCommand::TaskCommand* command);
    bool ChangeViewLayout(ViewLayout layout, BVHTaskCommand::TaskCommand* command);

    // Queues a view-size command of its own, released once it has run.
    bool ViewResize();
    bool ViewResize(int width, int height);

    QTWidgetRenderSingleThread* renderWidget() const;

    StageViewQTIns(const StageViewQTIns& other);
    StageViewQTIns& operator=(const StageViewQTIns& other);
    virtual ~StageViewQTIns();

private:
    StageViewQTIns();
    double pixelRatio() const;

    QPointer<QTWidgetRenderSingleThread> m_render;
    bool m_initialised = false;

    static StageViewQTIns* mp_Ins;
};

}  // namespace StageView
