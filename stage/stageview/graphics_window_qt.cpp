/*
 * Joins a Qt OpenGL widget to OSG's windowing: GLWidget turns Qt input into events on the OSG
 * queue, and GraphicsWindowQt carries out OSG's requests for context, buffers and window on the
 * widget. The two hold plain pointers to each other, and whichever is destroyed first clears the
 * other's pointer, so a missing partner has to be expected. Some Qt events are only queued by type
 * on arrival and replayed when the context is made current, buffers are swapped or operations run.
 * GLWidget also feeds the splitter, whose root items it shares through SceneCfgShare.
 */
#include "stage/stageview/graphics_window_qt.h"

#include "stage/frameexchange/scene_cfg_share.h"

#include <osg/DisplaySettings>
#include <osgGA/EventQueue>

#include <QApplication>
#include <QGestureEvent>
#include <QPainter>
#include <QPinchGesture>
#include <QtMath>

#include <cmath>

namespace StageView {

using FrameExchange::SceneCfgShare;

namespace {

// Starts from Qt's default format, so options not set here keep their defaults. A size of 0 also
// switches the alpha, depth or stencil buffer off: stencil 8 asks for 8 bits, stencil 0 for no
// buffer. traits must not be null.
QGLFormat formatFromTraits(const osg::GraphicsContext::Traits* traits)
{
    QGLFormat format(QGLFormat::defaultFormat());
    format.setAlphaBufferSize(traits->alpha);
    format.setRedBufferSize(traits->red);
    format.setGreenBufferSize(traits->green);
    format.setBlueBufferSize(traits->blue);
    format.setDepthBufferSize(traits->depth);
    format.setStencilBufferSize(traits->stencil);
    format.setSampleBuffers(traits->sampleBuffers != 0);
    format.setSamples(traits->samples);
    format.setAlpha(traits->alpha > 0);
    format.setDepth(traits->depth > 0);
    format.setStencil(traits->stencil > 0);
    format.setDoubleBuffer(traits->doubleBuffer);
    format.setSwapInterval(traits->vsync ? 1 : 0);
    format.setStereo(traits->quadBufferStereo);
    return format;
}

}  // namespace

// ---------------------------------------------------------------- GLWidget

GLWidget::GLWidget(const QGLFormat& format, QWidget* parent, const QGLWidget* shareWidget, Qt::WindowFlags flags,
                   bool forwardKeyEvents)
    : QGLWidget(format, parent, shareWidget, flags), m_forwardKeyEvents(forwardKeyEvents),
      m_pixelRatio(devicePixelRatioF())
{
    // QPainter::begin would otherwise clear the finished picture before the bars go on
    setAutoFillBackground(false);
}

GLWidget::~GLWidget()
{
    // Closing comes first, while the window can still reach this widget; clearing its pointer then
    // keeps ~GraphicsWindowQt from writing to a deleted widget.
    if (m_gw) {
        m_gw->close();
        m_gw->m_widget = nullptr;
        m_gw = nullptr;
    }
    SceneCfgShare* reg = SceneCfgShare::instance();
    // the helper owns the splitter tree and its cells
    if (reg->getSpliterHelper() == splitterHelper) {
        reg->setRootSpliterPtr(nullptr);
        reg->setMainRootItemPtr(nullptr);
        reg->setSpliterHelper(nullptr);
    }
    delete splitterHelper;
    splitterHelper = nullptr;
    rootSplitter = nullptr;
    delete mainRootItem;
    mainRootItem = nullptr;
}

osgGA::EventQueue* GLWidget::eventQueue() const { return m_gw ? m_gw->getEventQueue() : nullptr; }

void GLWidget::processDeferredEvents()
{
    // Calls the base class directly, because GLWidget::event() would put these types straight back
    // into the queue. Only the type was kept, so a replayed event carries no other data.
    for (QEvent::Type type : m_deferred.takeAll()) {
        QEvent e(type);
        QGLWidget::event(&e);
    }
}

bool GLWidget::event(QEvent* event)
{
    if (DeferredEventQueue::isDeferred(event->type())) {
        // The true below tells Qt the event is dealt with, though its effect comes only when
        // processDeferredEvents() runs.
        m_deferred.enqueue(event->type());
        return true;
    }
    if (event->type() == QEvent::Gesture)
        return gestureEvent(static_cast<QGestureEvent*>(event));
    return QGLWidget::event(event);
}

void GLWidget::setTouchEventsEnabled(bool enabled)
{
    if (enabled == m_touchEventsEnabled)
        return;
    if (enabled)
        grabGesture(Qt::PinchGesture);
    else
        ungrabGesture(Qt::PinchGesture);
    m_touchEventsEnabled = enabled;
}

bool GLWidget::gestureEvent(QGestureEvent* event)
{
    osgGA::EventQueue* q = eventQueue();
    auto* pinch = static_cast<QPinchGesture*>(event->gesture(Qt::PinchGesture));
    if (!q || !pinch)
        return false;
    const QPointF center = mapFromGlobal(pinch->centerPoint().toPoint());
    const float radius = float((width() + height()) / 4);
    const float angle = float(pinch->totalRotationAngle());
    const float scale = float(pinch->totalScaleFactor());
    const osg::Vec2 vec(scale * radius * std::cos(qDegreesToRadians(angle)),
                        scale * radius * std::sin(qDegreesToRadians(angle)));
    const osg::Vec2 c(float(center.x()), float(center.y()));
    const osg::Vec2 p0 = c + vec;
    const osg::Vec2 p1 = c - vec;
    osg::ref_ptr<osgGA::GUIEventAdapter> ev;
    switch (pinch->state()) {
    case Qt::GestureStarted:
        ev = q->touchBegan(0, osgGA::GUIEventAdapter::TOUCH_BEGAN, p0.x(), p0.y());
        ev->addTouchPoint(1, osgGA::GUIEventAdapter::TOUCH_BEGAN, p1.x(), p1.y());
        break;
    case Qt::GestureUpdated:
        ev = q->touchMoved(0, osgGA::GUIEventAdapter::TOUCH_MOVED, p0.x(), p0.y());
        ev->addTouchPoint(1, osgGA::GUIEventAdapter::TOUCH_MOVED, p1.x(), p1.y());
        break;
    case Qt::GestureFinished:
    case Qt::GestureCanceled:
        ev = q->touchEnded(0, osgGA::GUIEventAdapter::TOUCH_ENDED, p0.x(), p0.y(), 1);
        ev->addTouchPoint(1, osgGA::GUIEventAdapter::TOUCH_ENDED, p1.x(), p1.y());
        break;
    default:
        ev = q->touchEnded(0, osgGA::GUIEventAdapter::TOUCH_UNKNOWN, p0.x(), p0.y(), 1);
        break;
    }
    event->accept();
    return ev.valid();
}

void GLWidget::mousePressEvent(QMouseEvent* e)
{
    if (osgGA::EventQueue* q = eventQueue()) {
        // While a bar is dragged the scene gets no press, so the camera does not react to it.
        if (!splitterDragging) {
            QtEventForwarder::setModifiers(q, *e);
            // Qt reports logical pixels and the OSG queue gets device pixels: at a ratio of 1.5, x
            // 100 becomes 150. The splitter below keeps logical pixels, like the rectangles it is
            // given.
            q->mouseButtonPress(float(e->x() * m_pixelRatio), float(e->y() * m_pixelRatio),
                                QtEventForwarder::buttonOf(e->button()));
        }
    }
    if (e->button() == Qt::LeftButton && splitterHelper)
        splitterHelper->onMousePress(e->x(), e->y());
}

void GLWidget::mouseReleaseEvent(QMouseEvent* e)
{
    // Unlike press and motion, a release is passed on during a bar drag too, so the queue does not
    // keep a button down that was pressed before the drag began.
    if (osgGA::EventQueue* q = eventQueue()) {
        QtEventForwarder::setModifiers(q, *e);
        q->mouseButtonRelease(float(e->x() * m_pixelRatio), float(e->y() * m_pixelRatio),
                              QtEventForwarder::buttonOf(e->button()));
    }
    if (e->button() == Qt::LeftButton && splitterHelper)
        splitterHelper->onMouseRelease(e->x(), e->y());
}

void GLWidget::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (osgGA::EventQueue* q = eventQueue()) {
        QtEventForwarder::setModifiers(q, *e);
        q->mouseDoubleButtonPress(float(e->x() * m_pixelRatio), float(e->y() * m_pixelRatio),
                                  QtEventForwarder::buttonOf(e->button()));
    }
}

void GLWidget::mouseMoveEvent(QMouseEvent* e)
{
    if (osgGA::EventQueue* q = eventQueue()) {
        if (!splitterDragging) {
            QtEventForwarder::setModifiers(q, *e);
            q->mouseMotion(float(e->x() * m_pixelRatio), float(e->y() * m_pixelRatio));
        }
    }
    // Reached with or without a button held, as GraphicsWindowQt::init() turns mouse tracking on.
    if (splitterHelper)
        splitterHelper->onMouseMove(e->x(), e->y());
}

void GLWidget::wheelEvent(QWheelEvent* e)
{
    osgGA::EventQueue* q = eventQueue();
    if (!q)
        return;
    QtEventForwarder::setModifiers(q, *e);
    const QPoint d = e->angleDelta();
    using GEA = osgGA::GUIEventAdapter;
    // Vertical movement wins when both axes have some: (30, -120) scrolls down, while (-120, 0)
    // scrolls right. Only the direction is passed on, not the amount.
    if (d.y() != 0 || d.x() == 0)
        q->mouseScroll(d.y() > 0 ? GEA::SCROLL_UP : GEA::SCROLL_DOWN);
    else
        q->mouseScroll(d.x() > 0 ? GEA::SCROLL_LEFT : GEA::SCROLL_RIGHT);
}

void GLWidget::keyPressEvent(QKeyEvent* e)
{
    if (osgGA::EventQueue* q = eventQueue())
        QtEventForwarder::keyPress(q, *e);
    // Qt's default handling ignores an ordinary key, which lets it travel on to the parent widget;
    // without the flag it ends here.
    if (m_forwardKeyEvents)
        QGLWidget::keyPressEvent(e);
}

void GLWidget::keyReleaseEvent(QKeyEvent* e)
{
    // A held key makes Qt send releases in between. Passing them on would make
    // SceneGraphCameraManipulator stop following the actor while F is still down.
    if (e->isAutoRepeat())
        e->ignore();
    else if (osgGA::EventQueue* q = eventQueue())
        QtEventForwarder::keyRelease(q, *e);
    if (m_forwardKeyEvents)
        QGLWidget::keyReleaseEvent(e);
}

void GLWidget::moveEvent(QMoveEvent* e)
{
    if (!m_gw || !m_gw->valid())
        return;
    const QPoint& pos = e->pos();
    const int w = int(width() * m_pixelRatio);
    const int h = int(height() * m_pixelRatio);
    m_gw->resized(pos.x(), pos.y(), w, h);
    m_gw->getEventQueue()->windowResize(pos.x(), pos.y(), w, h);
}

void GLWidget::resizeEvent(QResizeEvent* e)
{
    if (m_gw && m_gw->valid()) {
        const QSize& size = e->size();
        const int w = int(size.width() * m_pixelRatio);
        const int h = int(size.height() * m_pixelRatio);
        m_gw->resized(x(), y(), w, h);
        m_gw->getEventQueue()->windowResize(x(), y(), w, h);
        m_gw->requestRedraw();
    }
    const SplitRect whole{0, 0, width(), height()};
    // The root may have been replaced in the registry since the last resize, so the stored pointer
    // is renewed before use.
    rootSplitter = SceneCfgShare::instance()->getRootSpliterPtr();
    if (rootSplitter)
        rootSplitter->setRect(whole);
    if (mainRootItem)
        mainRootItem->setRect(whole);
    setViewSizeDirty(true);
}

void GLWidget::glDraw()
{
    // frames are drawn by the render loop
    if (m_gw)
        m_gw->requestRedraw();
}

// Starts over with a single root item covering the whole widget and publishes it, replacing the
// entries of any widget registered before. The root splitter stays null until one is registered;
// resizeEvent() then picks it up.
bool GLWidget::initSplitter()
{
    splitterDragging = false;
    barColor = QColor(32, 35, 41, 255);
    hotBarColor = QColor(64, 70, 82, 255);
    delete splitterHelper;
    delete mainRootItem;
    auto* root = new EasySpliter(SplitRect{0, 0, width(), height()});
    mainRootItem = root;
    splitterHelper = new EasySpliterHelper(root, this);
    rootSplitter = nullptr;
    SceneCfgShare* reg = SceneCfgShare::instance();
    reg->setMainRootItemPtr(mainRootItem);
    reg->setSpliterHelper(splitterHelper);
    reg->setRootSpliterPtr(nullptr);
    return true;
}

void GLWidget::drawSplitLine(bool highlighted, int width, int x1, int y1, int x2, int y2)
{
    QPainter painter(this);
    QPen pen = painter.pen();
    pen.setWidth(width);
    pen.setColor(highlighted ? hotBarColor : barColor);
    painter.setPen(pen);
    painter.drawLine(x1, y1, x2, y2);
    painter.end();
}

void GLWidget::setViewSizeDirty(bool dirty) { SceneCfgShare::instance()->setViewSizeDirtyFlag(dirty); }

void GLWidget::setSplitterDragging(bool dragging) { splitterDragging = dragging; }

// ---------------------------------------------------------------- GraphicsWindowQt

GraphicsWindowQt::GraphicsWindowQt(osg::GraphicsContext::Traits* traits, QWidget* parent,
                                   const QGLWidget* shareWidget, Qt::WindowFlags flags)
{
    _traits = traits;
    init(parent, shareWidget, flags);
}

GraphicsWindowQt::~GraphicsWindowQt()
{
    // Has to be called here: once this destructor is over, close() no longer reaches this class's
    // closeImplementation().
    close();
    if (m_widget)
        m_widget->m_gw = nullptr;
}

bool GraphicsWindowQt::init(QWidget* parent, const QGLWidget* shareWidget, Qt::WindowFlags flags)
{
    auto* windowData = _traits.valid() ? dynamic_cast<WindowData*>(_traits->inheritedWindowData.get()) : nullptr;
    if (!m_widget)
        m_widget = windowData ? windowData->widget : nullptr;
    if (!parent)
        parent = windowData ? windowData->parent : nullptr;

    // Must be taken before the widget is created below. Title, position and size from the traits
    // are applied only to a widget made here; a supplied one keeps its own.
    m_ownsWidget = m_widget == nullptr;
    if (!m_widget) {
        if (!shareWidget) {
            // Without an explicit share widget, the one behind the traits' shared context is used,
            // so that both contexts share OpenGL objects, as the common context ID below requires.
            auto* shared = dynamic_cast<GraphicsWindowQt*>(_traits->sharedContext.get());
            if (shared)
                shareWidget = shared->getGLWidget();
        }
        Qt::WindowFlags f = flags | Qt::Window | Qt::CustomizeWindowHint;
        if (_traits->windowDecoration)
            f |= Qt::WindowTitleHint | Qt::WindowMinMaxButtonsHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint;
        m_widget = new GLWidget(formatFromTraits(_traits.get()), parent, shareWidget, f);
    }
    if (m_ownsWidget) {
        m_widget->setWindowTitle(QString::fromStdString(_traits->windowName));
        m_widget->move(_traits->x, _traits->y);
        if (!_traits->supportsResize)
            m_widget->setFixedSize(_traits->width, _traits->height);
        else
            m_widget->resize(_traits->width, _traits->height);
    }
    // OSG decides when to swap, through swapBuffersImplementation(); an automatic swap by Qt after
    // painting would come on top of that.
    m_widget->setAutoBufferSwap(false);
    m_widget->setMouseTracking(true);
    m_widget->setFocusPolicy(Qt::WheelFocus);
    m_widget->setGraphicsWindow(this);
    useCursor(_traits->useCursor);

    setState(new osg::State);
    getState()->setGraphicsContext(this);
    if (_traits.valid() && _traits->sharedContext.valid()) {
        // OSG keeps OpenGL objects per context ID, so contexts that share objects need the same
        // ID. The usage count records one more user of it.
        getState()->setContextID(_traits->sharedContext->getState()->getContextID());
        incrementContextIDUsageCount(getState()->getContextID());
    } else {
        getState()->setContextID(osg::GraphicsContext::createNewContextID());
    }
    getEventQueue()->syncWindowRectangleWithGraphicsContext();
    return true;
}

bool GraphicsWindowQt::setWindowRectangleImplementation(int x, int y, int width, int height)
{
    if (!m_widget)
        return false;
    m_widget->setGeometry(x, y, width, height);
    return true;
}

void GraphicsWindowQt::getWindowRectangle(int& x, int& y, int& width, int& height)
{
    if (m_widget) {
        const QRect& g = m_widget->geometry();
        x = g.x();
        y = g.y();
        width = g.width();
        height = g.height();
    }
}

bool GraphicsWindowQt::setWindowDecorationImplementation(bool windowDecoration)
{
    Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint;
    if (windowDecoration)
        flags |= Qt::WindowTitleHint | Qt::WindowMinMaxButtonsHint | Qt::WindowSystemMenuHint;
    // Recorded even without a widget, so getWindowDecoration() reports the new value although this
    // call returns false.
    _traits->windowDecoration = windowDecoration;
    if (!m_widget)
        return false;
    m_widget->setWindowFlags(flags);
    return true;
}

bool GraphicsWindowQt::getWindowDecoration() const { return _traits->windowDecoration; }

void GraphicsWindowQt::grabFocus()
{
    if (m_widget)
        m_widget->setFocus(Qt::ActiveWindowFocusReason);
}

void GraphicsWindowQt::grabFocusIfPointerInWindow()
{
    if (m_widget && m_widget->underMouse())
        m_widget->setFocus(Qt::ActiveWindowFocusReason);
}

void GraphicsWindowQt::raiseWindow()
{
    if (m_widget)
        m_widget->raise();
}

void GraphicsWindowQt::setWindowName(const std::string& name)
{
    if (m_widget)
        m_widget->setWindowTitle(QString::fromStdString(name));
}

std::string GraphicsWindowQt::getWindowName()
{
    return m_widget ? m_widget->windowTitle().toStdString() : std::string();
}

void GraphicsWindowQt::useCursor(bool cursorOn)
{
    if (m_widget) {
        _traits->useCursor = cursorOn;
        // Hiding leaves m_currentCursor alone, so switching the cursor on again brings back the
        // last shape.
        if (!cursorOn)
            m_widget->setCursor(Qt::BlankCursor);
        else
            m_widget->setCursor(m_currentCursor);
    }
}

void GraphicsWindowQt::setCursor(MouseCursor cursor)
{
    if (cursor == InheritCursor && m_widget)
        m_widget->unsetCursor();
    // Shapes that Qt lacks are replaced by a similar one, and several can share it: the info and
    // spray cursors both become the size-all cursor. A value without a case keeps the last shape.
    switch (cursor) {
    case NoCursor: m_currentCursor = Qt::BlankCursor; break;
    case RightArrowCursor:
    case LeftArrowCursor: m_currentCursor = Qt::ArrowCursor; break;
    case InfoCursor:
    case SprayCursor: m_currentCursor = Qt::SizeAllCursor; break;
    case DestroyCursor:
    case CycleCursor: m_currentCursor = Qt::ForbiddenCursor; break;
    case HelpCursor: m_currentCursor = Qt::WhatsThisCursor; break;
    case WaitCursor: m_currentCursor = Qt::WaitCursor; break;
    case TextCursor: m_currentCursor = Qt::IBeamCursor; break;
    case CrosshairCursor: m_currentCursor = Qt::CrossCursor; break;
    case HandCursor: m_currentCursor = Qt::OpenHandCursor; break;
    case UpDownCursor: m_currentCursor = Qt::SizeVerCursor; break;
    case LeftRightCursor:
    case LeftSideCursor:
    case RightSideCursor: m_currentCursor = Qt::SizeHorCursor; break;
    case TopSideCursor:
    case BottomSideCursor: m_currentCursor = Qt::UpArrowCursor; break;
    case TopLeftCorner:
    case BottomRightCorner: m_currentCursor = Qt::SizeBDiagCursor; break;
    case TopRightCorner:
    case BottomLeftCorner: m_currentCursor = Qt::SizeFDiagCursor; break;
    default: break;
    }
    if (m_widget)
        m_widget->setCursor(m_currentCursor);
}

void GraphicsWindowQt::setTouchEventsEnabled(bool enabled)
{
    if (m_widget)
        m_widget->setTouchEventsEnabled(enabled);
}

bool GraphicsWindowQt::valid() const { return m_widget && m_widget->isValid(); }

// Creates the OpenGL context if needed and tries it out by making it current and releasing it
// once. Each way out restores a context that was current on entry, so realizing a window does not
// disturb a caller's drawing.
bool GraphicsWindowQt::realizeImplementation()
{
    const QGLContext* saved = QGLContext::currentContext();
    if (!valid())
        m_widget->glInit();
    // Set just for the makeCurrent() call, then lowered again so that a failed attempt does not
    // leave the window marked as realized.
    m_realized = true;
    const bool result = makeCurrent();
    m_realized = false;
    if (!result) {
        if (saved)
            const_cast<QGLContext*>(saved)->makeCurrent();
        return false;
    }
    m_realized = true;
    getEventQueue()->syncWindowRectangleWithGraphicsContext();
    if (!releaseContext()) {
        if (saved)
            const_cast<QGLContext*>(saved)->makeCurrent();
        return false;
    }
    if (saved)
        const_cast<QGLContext*>(saved)->makeCurrent();
    return true;
}

void GraphicsWindowQt::closeImplementation()
{
    if (m_widget)
        m_widget->close();
    m_realized = false;
}

bool GraphicsWindowQt::makeCurrentImplementation()
{
    if (!m_widget)
        return false;
    // Replayed before the context is made current, since a replayed event can itself change which
    // context is current.
    if (m_widget->getNumDeferredEvents() > 0)
        m_widget->processDeferredEvents();
    m_widget->makeCurrent();
    return true;
}

bool GraphicsWindowQt::releaseContextImplementation()
{
    if (!m_widget)
        return false;
    m_widget->doneCurrent();
    return true;
}

void GraphicsWindowQt::swapBuffersImplementation()
{
    if (!m_widget)
        return;
    m_widget->swapBuffers();
    if (m_widget->getNumDeferredEvents() > 0)
        m_widget->processDeferredEvents();
    // A replayed event may have left another context current; work that follows the swap expects
    // this one.
    if (QGLContext::currentContext() != m_widget->context())
        m_widget->makeCurrent();
}

void GraphicsWindowQt::runOperations()
{
    if (m_widget) {
        if (m_widget->getNumDeferredEvents() > 0)
            m_widget->processDeferredEvents();
        // Queued operations may issue OpenGL calls, so this context has to be current before the
        // base class runs them.
        if (QGLContext::currentContext() != m_widget->context())
            m_widget->makeCurrent();
    }
    GraphicsWindow::runOperations();
}

void GraphicsWindowQt::requestWarpPointer(float x, float y)
{
    // The position is relative to the widget and fractions are cut off: (10.9, 20.2) goes to
    // widget pixel (10, 20).
    if (m_widget)
        QCursor::setPos(m_widget->mapToGlobal(QPoint(int(x), int(y))));
}

}  // namespace StageView
