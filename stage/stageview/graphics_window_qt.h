/*
 * Pairs a Qt widget with an OpenSceneGraph window so that each toolkit drives its own half. Qt
 * calls the widget's event overrides, the scene graph calls the window's context overrides, and
 * the two reach each other through m_gw and m_widget, with mutual friendship for the private
 * parts. Show, Hide and ParentChange have a queue of their own in the widget, apart from normal
 * event delivery. The widget is also the redraw provider for the splitter.
 */
#pragma once
// An OpenSceneGraph graphics window whose context lives in a QGLWidget, and that widget,
// which turns Qt input into OpenSceneGraph events and feeds the view splitter.
#include "stage/stageview/qt_input.h"
#include "stage/stageview/splitter.h"

#include <osgViewer/GraphicsWindow>

#include <QCursor>
#include <QGLWidget>
#include <QImage>

#include <functional>

class QGestureEvent;

namespace StageView {

class GraphicsWindowQt;

class GLWidget : public QGLWidget, public IRedrawProvider {
    Q_OBJECT
public:
    GLWidget(const QGLFormat& format, QWidget* parent = nullptr, const QGLWidget* shareWidget = nullptr,
             Qt::WindowFlags flags = Qt::WindowFlags(), bool forwardKeyEvents = false);
    ~GLWidget() override;

    // Keeps a plain pointer and takes no reference, although the window is reference counted, so
    // this link does not keep the window alive. It is null until set, and callers test for that.
    void setGraphicsWindow(GraphicsWindowQt* gw) { m_gw = gw; }
    GraphicsWindowQt* getGraphicsWindow() const { return m_gw; }

    virtual void setForwardKeyEvents(bool f) { m_forwardKeyEvents = f; }
    bool getForwardKeyEvents() const { return m_forwardKeyEvents; }
    virtual bool gestureEvent(QGestureEvent* event);
    void setTouchEventsEnabled(bool enabled);

    // A snapshot taken under the queue's lock; another thread may add an event right after it
    // returns.
    int getNumDeferredEvents() const { return m_deferred.size(); }
    void processDeferredEvents();

    // Splitter set-up: the whole widget is the main root item.
    bool initSplitter();

    void drawSplitLine(bool highlighted, int width, int x1, int y1, int x2, int y2) override;
    void setViewSizeDirty(bool dirty) override;
    void setSplitterDragging(bool dragging) override;

    double pixelRatio() const { return m_pixelRatio; }

protected:
    friend class GraphicsWindowQt;

    // Qt sends events through here before the specific handlers below, so whatever this override
    // does not pass on never reaches them.
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void glDraw() override;

private:
    osgGA::EventQueue* eventQueue() const;

    GraphicsWindowQt* m_gw = nullptr;
    // Locks itself, so no extra mutex is needed around it.
    DeferredEventQueue m_deferred;
    bool m_touchEventsEnabled = false;
    bool m_forwardKeyEvents;
    double m_pixelRatio;
};

class GraphicsWindowQt : public osgViewer::GraphicsWindow {
public:
    // The render widget passes a null parent and later puts the GL widget into a layout; that
    // reparents it, which Qt announces with a ParentChange event.
    GraphicsWindowQt(osg::GraphicsContext::Traits* traits, QWidget* parent = nullptr,
                     const QGLWidget* shareWidget = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~GraphicsWindowQt() override;

    GLWidget* getGLWidget() { return m_widget; }
    const GLWidget* getGLWidget() const { return m_widget; }

    // Window data a caller may hand over in the traits.
    struct WindowData : public osg::Referenced {
        // The reference count covers this struct only; the widget and its parent are plain
        // pointers that must outlive their use.
        WindowData(GLWidget* widget = nullptr, QWidget* parent = nullptr) : widget(widget), parent(parent) {}
        GLWidget* widget;
        QWidget* parent;
    };

    bool setWindowRectangleImplementation(int x, int y, int width, int height) override;
    void getWindowRectangle(int& x, int& y, int& width, int& height) override;
    bool setWindowDecorationImplementation(bool windowDecoration) override;
    bool getWindowDecoration() const override;
    void grabFocus() override;
    void grabFocusIfPointerInWindow() override;
    void raiseWindow() override;
    void setWindowName(const std::string& name) override;
    std::string getWindowName() override;
    void useCursor(bool cursorOn) override;
    void setCursor(MouseCursor cursor) override;
    void setTouchEventsEnabled(bool enabled);

    bool valid() const override;
    bool realizeImplementation() override;
    bool isRealizedImplementation() const override { return m_realized; }
    void closeImplementation() override;
    bool makeCurrentImplementation() override;
    // The render widget turns off releasing at the end of a frame, so its context stays current
    // from one frame to the next.
    bool releaseContextImplementation() override;
    // With a swap callback installed, OpenSceneGraph runs the callback in place of this.
    // BarOverlaySwap therefore calls it itself after painting the bars; otherwise the finished
    // frame would not reach the screen.
    void swapBuffersImplementation() override;
    void runOperations() override;

    void requestWarpPointer(float x, float y) override;

private:
    friend class GLWidget;
    bool init(QWidget* parent, const QGLWidget* shareWidget, Qt::WindowFlags flags);

    GLWidget* m_widget = nullptr;
    bool m_ownsWidget = false;
    QCursor m_currentCursor;
    bool m_realized = false;
};

}  // namespace StageView
