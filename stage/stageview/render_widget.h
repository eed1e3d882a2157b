#pragma once
// The render widget: a composite viewer inside a host widget, one frame per timer tick,
// at most one queued scene command before each frame. The timer runs while anything changes
// and sleeps when nothing does; every source of change wakes it.
#include "external/bvhtypes/bvh_types.h"

#include <osgGA/GUIEventHandler>
#include <osgViewer/CompositeViewer>

#include <OpenThreads/Condition>
#include <OpenThreads/Mutex>

#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <deque>
#include <string>

namespace StageView {

class GraphicsWindowQt;
class GLWidget;

// Commands waiting for a frame. Not owned; unbounded.
class PreFrameCommandQueue {
public:
    bool push(BVHTaskCommand::TaskCommand* command);
    // Waits up to waitMs for a command when empty. isEmpty tells whether it stayed empty.
    BVHTaskCommand::TaskCommand* pop(bool& isEmpty, unsigned long waitMs);
    // Drops every command; those marked release-when-ended are deleted.
    void clear();
    std::size_t size() const;
    // True while pop() waits on the empty queue.
    bool waiting() const { return m_waiting.load(); }

private:
    mutable OpenThreads::Mutex m_mutex;
    OpenThreads::Condition m_condition;
    std::deque<BVHTaskCommand::TaskCommand*> m_queue;
    std::atomic<bool> m_waiting{false};
};

class QTWidgetRenderSingleThread : public QWidget, public osgViewer::CompositeViewer {
    Q_OBJECT
public:
    QTWidgetRenderSingleThread(QWidget* host, int threadingModel);
    ~QTWidgetRenderSingleThread() override;

    bool initialize();
    bool setupViewer();
    GraphicsWindowQt* createRenderWindow(int x, int y, int w, int h, const std::string& name,
                                         bool windowDecoration);
    QWidget* createView(GraphicsWindowQt* window, bool isMain);

    bool pushCommand(BVHTaskCommand::TaskCommand* command);
    BVHTaskCommand::TaskCommand* popCommand(bool& isEmpty, unsigned long waitMs);
    bool enableRender();
    bool disableRender();
    bool renderEnabled() const { return m_renderEnabled.load(); }
    double pixelRatio() const { return m_pixelRatio; }
    void resizeViews();

    // One paint cycle: what a timer tick runs when a frame is due.
    void paintCycle();
    // Whether anything changed since the last frame: a queued command, a new actor frame,
    // an input or window event, a redraw asked for by the views, their manipulators or
    // requestPaint(), or new view sizes. Nothing drawn twice over while the stage is idle.
    bool frameDue() const;
    // The next timer tick draws a frame even if nothing else changed.
    void requestPaint();
    // Something changed that a frame must show: a sleeping repaint timer starts again and
    // ticks at once. Any thread; does nothing while the timer is running.
    void wake();
    // True while the repaint timer sleeps because nothing changed.
    bool timerAsleep() const { return m_asleep.load(); }
    // Ticks in a row with nothing to draw before the timer sleeps.
    static constexpr int kIdleTicksBeforeSleep = 3;
    // Longest wait of the first frame for the window around the stage to paint.
    static constexpr int kFirstFrameLongestHoldMs = 1000;
    // False while the first frame waits for the window around the stage to paint.
    bool firstFrameAllowed() const { return m_firstFrameAllowed; }
    std::uint64_t paintedFrames() const { return m_paintedFrames; }
    // Runs one paint cycle and returns the picture as it goes on screen (bars included).
    QImage grabFrame();
    // Writes the main view as a scene file (format by the name's extension, e.g. .osgb): a
    // camera with the view's matrices, clear colour and culling over the whole scene as
    // it stands. Any viewer that reads the file draws the same picture. False when there
    // is no view or the file cannot be written.
    bool exportMainView(const std::string& path) const;

    GLWidget* mainGLWidget() const;
    QTimer* repaintTimer() { return &m_timer; }
    PreFrameCommandQueue& commandQueue() { return m_queue; }
    // Longest wait of a paint for a command (1 ms unless a test changes it).
    void setCommandWaitMs(unsigned long ms) { m_commandWaitMs = ms; }

signals:
    void ExitFullScreenState();

private slots:
    // The repaint timer: asks for a paint when a frame is due, sleeps after a few idle ticks.
    void repaintTick();
    // Starts the sleeping timer again (queued by wake()).
    void wakeTimer();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    // Input, size and exposure of the GL widget wake the timer.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class BarOverlaySwap;
    void drawOverlay();
    // Holds the first frame until the window around the stage painted (set-up).
    void holdFirstFrame();
    void allowFirstFrame();

    QTimer m_timer;
    int m_threadingModel;
    QPointer<QWidget> m_host;
    QWidget* m_mainGLWidget = nullptr;
    PreFrameCommandQueue m_queue;
    std::atomic<bool> m_renderEnabled{false};
    std::atomic<bool> m_frameIdle{true};
    double m_pixelRatio;
    unsigned long m_commandWaitMs = 1;
    osg::ref_ptr<osg::Group> m_sceneRoot;
    bool m_captureRequested = false;
    QImage m_captured;
    bool m_paintRequested = true;
    std::uint64_t m_paintedChanges = 0;  // FrameExchange's change count at the last frame
    std::uint64_t m_paintedFrames = 0;
    bool m_firstFrameAllowed = true;  // false until the window around the stage painted
    QPointer<QWidget> m_firstFrameWindow;  // that window while the first frame waits for it
    int m_idleTicks = 0;  // ticks in a row that found nothing to draw
    std::atomic<bool> m_asleep{false};  // the timer stopped itself for want of change
};

// Runs the command carried by a user event of the main view.
class RenderMsgEventHandler : public osgGA::GUIEventHandler {
public:
    using osgGA::GUIEventHandler::handle;
    bool handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa) override;
};

}  // namespace StageView
