#include "stage/stageview/render_widget.h"

#include "stage/frameexchange/actor_frame_manager.h"
#include "stage/frameexchange/scene_cfg_share.h"
#include "stage/stageview/camera_manipulator.h"
#include "stage/stageview/graphics_window_qt.h"
#include "stage/stageview/stage_scene.h"
#include "stage/stageview/view_commands.h"

#include <osg/Camera>
#include <OpenThreads/Affinity>
#include <osg/DisplaySettings>
#include <osgDB/WriteFile>
#include <osgGA/EventQueue>
#include <osgViewer/GraphicsWindow>
#include <osgViewer/View>

#include <QHBoxLayout>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QKeyEvent>
#include <QTimer>
#include <QWindow>

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace StageView {

using BVHTaskCommand::TaskCommand;
using FrameExchange::SceneCfgShare;

// ---------------------------------------------------------------- waking on new actor frames

namespace {

// Render widgets that new actor frames wake. Frames are written on solver threads; the lock
// keeps a widget alive while a writer wakes it. Taken only while some timer sleeps.
std::mutex g_wakeMutex;
std::vector<QTWidgetRenderSingleThread*> g_frameWatchers;
std::atomic<int> g_sleepers{0};

void wakeOnNewFrames()
{
    if (g_sleepers.load() == 0)
        return;
    std::lock_guard<std::mutex> lock(g_wakeMutex);
    for (QTWidgetRenderSingleThread* w : g_frameWatchers)
        w->wake();
}

}  // namespace

// ---------------------------------------------------------------- command queue

bool PreFrameCommandQueue::push(TaskCommand* command)
{
    m_mutex.lock();
    m_queue.push_back(command);
    m_mutex.unlock();
    m_condition.signal();
    return true;
}

TaskCommand* PreFrameCommandQueue::pop(bool& isEmpty, unsigned long waitMs)
{
    OpenThreads::ScopedLock<OpenThreads::Mutex> lock(m_mutex);
    if (m_queue.empty() && waitMs > 0) {
        // wake-ups without a command do not cut the wait short
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
        m_waiting.store(true);
        while (m_queue.empty()) {
            const auto leftUs = std::chrono::duration_cast<std::chrono::microseconds>(
                                    deadline - std::chrono::steady_clock::now())
                                    .count();
            if (leftUs <= 0)
                break;
            m_condition.wait(&m_mutex, static_cast<unsigned long>((leftUs + 999) / 1000));
        }
        m_waiting.store(false);
    }
    isEmpty = m_queue.empty();
    if (isEmpty)
        return nullptr;
    TaskCommand* cmd = m_queue.front();
    m_queue.pop_front();
    return cmd;
}

void PreFrameCommandQueue::clear()
{
    std::deque<TaskCommand*> dropped;
    {
        OpenThreads::ScopedLock<OpenThreads::Mutex> lock(m_mutex);
        dropped.swap(m_queue);
    }
    for (TaskCommand* cmd : dropped)
        if (cmd && cmd->releaseWhenEnded())
            delete cmd;
}

std::size_t PreFrameCommandQueue::size() const
{
    OpenThreads::ScopedLock<OpenThreads::Mutex> lock(m_mutex);
    return m_queue.size();
}

// ---------------------------------------------------------------- GL state around Qt painting

// Saves the current context's GL state on construction and restores it on destruction.
class GlStateKeeper {
public:
    GlStateKeeper()
    {
        m_context = QOpenGLContext::currentContext();
        if (!m_context)
            return;
        QOpenGLFunctions* f = m_context->functions();
        f->glGetIntegerv(GL_CURRENT_PROGRAM, &m_program);
        f->glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &m_arrayBuffer);
        f->glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &m_elementBuffer);
        f->glGetIntegerv(GL_FRAMEBUFFER_BINDING, &m_framebuffer);
        f->glGetIntegerv(GL_ACTIVE_TEXTURE, &m_activeTexture);
        glPushAttrib(GL_ALL_ATTRIB_BITS);
        glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
        for (GLenum mode : {GL_TEXTURE, GL_PROJECTION, GL_MODELVIEW}) {
            glMatrixMode(mode);
            glPushMatrix();
        }
    }
    ~GlStateKeeper()
    {
        if (!m_context || QOpenGLContext::currentContext() != m_context)
            return;
        QOpenGLFunctions* f = m_context->functions();
        f->glActiveTexture(GLenum(m_activeTexture));
        for (GLenum mode : {GL_TEXTURE, GL_PROJECTION, GL_MODELVIEW}) {
            glMatrixMode(mode);
            glPopMatrix();
        }
        glPopClientAttrib();
        glPopAttrib();
        f->glBindFramebuffer(GL_FRAMEBUFFER, GLuint(m_framebuffer));
        f->glBindBuffer(GL_ARRAY_BUFFER, GLuint(m_arrayBuffer));
        f->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, GLuint(m_elementBuffer));
        f->glUseProgram(GLuint(m_program));
    }
    GlStateKeeper(const GlStateKeeper&) = delete;
    GlStateKeeper& operator=(const GlStateKeeper&) = delete;

private:
    QOpenGLContext* m_context = nullptr;
    GLint m_program = 0;
    GLint m_arrayBuffer = 0;
    GLint m_elementBuffer = 0;
    GLint m_framebuffer = 0;
    GLint m_activeTexture = GL_TEXTURE0;
};

// ---------------------------------------------------------------- bars before the swap

// The bars are painted into the finished picture just before it is swapped to the
// screen; painted after the swap they would land in a back buffer that the next frame
// clears.
class BarOverlaySwap : public osg::GraphicsContext::SwapCallback {
public:
    explicit BarOverlaySwap(QTWidgetRenderSingleThread* owner) : m_owner(owner) {}
    void swapBuffersImplementation(osg::GraphicsContext* gc) override
    {
        if (m_owner)
            m_owner->drawOverlay();
        gc->swapBuffersImplementation();
    }
    void detach() { m_owner = nullptr; }

private:
    QTWidgetRenderSingleThread* m_owner;
};

// ---------------------------------------------------------------- render widget

QTWidgetRenderSingleThread::QTWidgetRenderSingleThread(QWidget* host, int threadingModel)
    : QWidget(host, Qt::CustomizeWindowHint | Qt::FramelessWindowHint), m_threadingModel(threadingModel),
      m_host(host)
{
    setGeometry(0, 0, host ? host->width() : 0, host ? host->height() : 0);
    m_pixelRatio = devicePixelRatioF();
}

QTWidgetRenderSingleThread::~QTWidgetRenderSingleThread()
{
    {
        std::lock_guard<std::mutex> lock(g_wakeMutex);
        g_frameWatchers.erase(std::remove(g_frameWatchers.begin(), g_frameWatchers.end(), this), g_frameWatchers.end());
        if (m_asleep.exchange(false))
            g_sleepers.fetch_sub(1);
    }
    m_queue.clear();
    m_timer.stop();
    m_renderEnabled.store(false);
    // everything runs on the GUI thread, so this is only a guard against re-entry
    for (int i = 0; i < 20000 && !m_frameIdle.load(); ++i)
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    setDone(true);
    if (auto* gl = mainGLWidget()) {
        if (auto* gw = gl->getGraphicsWindow())
            if (auto* cb = dynamic_cast<BarOverlaySwap*>(gw->getSwapCallback()))
                cb->detach();
    }
    SceneCfgShare* reg = SceneCfgShare::instance();
    if (reg->getRenderWindowQTSingleThread() == this) {
        reg->setRenderWindowQTSingleThread(nullptr);
        reg->setMainQWidget(nullptr);
        reg->setCompositeViewer(nullptr);
        reg->setMainViewPtr(nullptr);
    }
    // the viewer goes first (it closes the contexts while the GL widget still exists)
    stopThreading();
    while (getNumViews() > 0)
        removeView(getView(getNumViews() - 1));
    Contexts contexts;
    getContexts(contexts);
    for (osg::GraphicsContext* gc : contexts)
        gc->close();
    setParent(nullptr);
    if (reg->getRootScenNode() == m_sceneRoot.get()) {
        reg->setRootSceneNode(nullptr);
        reg->setDefaultSceneNode(nullptr);
        reg->setEnvironmentSceneNode(nullptr);
        reg->setCollisionScendNode(nullptr);
        reg->setShadowSceneNode(nullptr);
        reg->setCharacterSceneNode(nullptr);
        reg->setGroundSceneNode(nullptr);
        reg->setOriginMarkerSceneNode(nullptr);
    }
}

bool QTWidgetRenderSingleThread::initialize()
{
    bool ok = false;
    if (m_host) {
        StageSceneBuilder builder;
        if (builder.buildScene()) {
            m_sceneRoot = builder.takeRoot();
            ok = setupViewer();
        }
    }
    m_renderEnabled.store(ok);
    return ok;
}

bool QTWidgetRenderSingleThread::setupViewer()
{
    // left to itself the viewer pins the calling thread, Qt's GUI thread, to CPU 0 for good
    // (or, told nothing, to every CPU): it keeps the CPUs it was given
    setUseConfigureAffinity(false);
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    OpenThreads::Affinity own;
    if (sched_getaffinity(0, sizeof(allowed), &allowed) == 0)
        for (unsigned c = 0; c < CPU_SETSIZE; ++c)
            if (CPU_ISSET(c, &allowed))
                own.add(c);
    setProcessorAffinity(own);
    setThreadingModel(static_cast<ThreadingModel>(m_threadingModel));
    setKeyEventSetsDone(0);

    const QRect g = m_host->geometry();
    GraphicsWindowQt* window = createRenderWindow(g.x(), g.y(), g.width(), g.height(), "", false);
    m_mainGLWidget = createView(window, true);
    auto* gl = dynamic_cast<GLWidget*>(m_mainGLWidget);
    if (!gl)
        return false;

    auto* layout = new QHBoxLayout;
    layout->setMargin(1);
    layout->addWidget(gl);
    setLayout(layout);
    if (!gl->initSplitter())
        return false;
    window->setSwapCallback(new BarOverlaySwap(this));

    auto* hostLayout = new QHBoxLayout;
    hostLayout->setMargin(0);
    hostLayout->setSpacing(0);
    hostLayout->addWidget(this);
    m_host->setLayout(hostLayout);

    realize();
    // One context on the GUI thread: it stays current between frames (the window makes it
    // current again when Qt has made another one current). Releasing it after every frame
    // cost two context switches, a flush and a server round trip per frame.
    setReleaseContextAtEndOfFrameHint(false);

    connect(&m_timer, SIGNAL(timeout()), this, SLOT(repaintTick()));
    if (m_host->metaObject()->indexOfSlot("ExitFullScreenState()") >= 0)
        connect(this, SIGNAL(ExitFullScreenState()), m_host, SLOT(ExitFullScreenState()));
    gl->installEventFilter(this);
    {
        std::lock_guard<std::mutex> lock(g_wakeMutex);
        g_frameWatchers.push_back(this);
    }
    FrameExchange::ActorFrameManager::setChangeHook(&wakeOnNewFrames);
    m_idleTicks = 0;
    m_timer.start(30);
    holdFirstFrame();

    SceneCfgShare* reg = SceneCfgShare::instance();
    reg->setMainQWidget(m_mainGLWidget);
    reg->setRenderWindowQTSingleThread(this);
    reg->setCompositeViewer(this);
    return true;
}

GraphicsWindowQt* QTWidgetRenderSingleThread::createRenderWindow(int x, int y, int w, int h, const std::string& name,
                                                                 bool windowDecoration)
{
    osg::DisplaySettings* ds = osg::DisplaySettings::instance().get();
    osg::ref_ptr<osg::GraphicsContext::Traits> traits = new osg::GraphicsContext::Traits;
    traits->windowName = name;
    traits->windowDecoration = windowDecoration;
    traits->x = x;
    traits->y = y;
    traits->width = w;
    traits->height = h;
    traits->doubleBuffer = true;
    traits->alpha = ds->getMinimumNumAlphaBits();
    traits->stencil = ds->getMinimumNumStencilBits();
    traits->sampleBuffers = ds->getMultiSamples() != 0 ? 1 : 0;
    traits->samples = ds->getNumMultiSamples();
    return new GraphicsWindowQt(traits.get(), nullptr, nullptr, Qt::CustomizeWindowHint | Qt::FramelessWindowHint);
}

QWidget* QTWidgetRenderSingleThread::createView(GraphicsWindowQt* window, bool isMain)
{
    osg::ref_ptr<osgViewer::View> view = new osgViewer::View;
    addView(view);
    osg::Camera* camera = view->getCamera();
    const osg::GraphicsContext::Traits* traits = window->getTraits();
    camera->setGraphicsContext(window);
    camera->setClearColor(osg::Vec4(0.1f, 0.1f, 0.1f, 1.0f));
    camera->setViewport(new osg::Viewport(0, 0, traits->width, traits->height));
    camera->setProjectionMatrixAsPerspective(30.0, double(traits->width) / double(traits->height), 1.0, 10000.0);
    const GLenum buffer = traits->doubleBuffer ? GL_BACK : GL_FRONT;
    camera->setDrawBuffer(buffer);
    camera->setReadBuffer(buffer);

    SceneCfgShare* reg = SceneCfgShare::instance();
    view->setSceneData(reg->getRootScenNode());
    osg::ref_ptr<SceneGraphCameraManipulator> manipulator = new SceneGraphCameraManipulator;
    manipulator->setNode(reg->getDefaultSceneNode());
    view->setCameraManipulator(manipulator, true);
    view->addEventHandler(new QtEscKeyEventHandler);
    if (isMain) {
        view->addEventHandler(new RenderMsgEventHandler);
        reg->setMainViewPtr(view.get());
    }
    return window->getGLWidget();
}

GLWidget* QTWidgetRenderSingleThread::mainGLWidget() const { return dynamic_cast<GLWidget*>(m_mainGLWidget); }

bool QTWidgetRenderSingleThread::pushCommand(TaskCommand* command)
{
    const bool pushed = m_queue.push(command);
    wake();
    return pushed;
}

TaskCommand* QTWidgetRenderSingleThread::popCommand(bool& isEmpty, unsigned long waitMs)
{
    return m_queue.pop(isEmpty, waitMs);
}

bool QTWidgetRenderSingleThread::enableRender()
{
    m_renderEnabled.store(true);
    m_paintRequested = true;
    wake();
    return true;
}

bool QTWidgetRenderSingleThread::disableRender()
{
    m_renderEnabled.store(false);
    return true;
}

void QTWidgetRenderSingleThread::resizeViews()
{
    SceneCfgShare* reg = SceneCfgShare::instance();
    if (!reg->getViewSizeDirtyFlag())
        return;
    EasySpliterHelper* helper = reg->getSpliterHelper();
    EasySpliterItem* rootItem = reg->getMainRootItemPtr();
    if (helper && rootItem && getNumViews() > 0) {
        if (helper->cells().size() < 2) {
            const SplitRect r = rootItem->rect();
            CellViewport vp;
            vp.x = int(r.x * m_pixelRatio);
            vp.y = int(r.y * m_pixelRatio);
            vp.width = int(r.width * m_pixelRatio);
            vp.height = int(r.height * m_pixelRatio);
            vp.aspect = r.height > 0 ? double(r.width) / double(r.height) : 1.0;
            applyCellViewport(getView(0)->getCamera(), vp);
        } else {
            applyCellsToViews(m_pixelRatio);
        }
    }
    reg->setViewSizeDirtyFlag(false);
}

bool QTWidgetRenderSingleThread::frameDue() const
{
    if (m_paintRequested || m_captureRequested)
        return true;
    if (m_paintedChanges != FrameExchange::ActorFrameManager::changeCount())
        return true;
    if (SceneCfgShare::instance()->getViewSizeDirtyFlag())
        return true;
    if (getRequestRedraw() || getRequestContinousUpdate())
        return true;
    if (m_queue.size() > 0)
        return true;
    for (unsigned i = 0; i < getNumViews(); ++i) {
        const osgViewer::View* view = getView(i);
        if (view->getEventQueue() && !view->getEventQueue()->empty())
            return true;
        const osg::GraphicsContext* gc = view->getCamera()->getGraphicsContext();
        const auto* window = dynamic_cast<const osgViewer::GraphicsWindow*>(gc);
        if (window && window->getEventQueue() && !window->getEventQueue()->empty())
            return true;
    }
    return false;
}

void QTWidgetRenderSingleThread::holdFirstFrame()
{
    // The first frame compiles the scene's programs and loads its textures (long on a
    // software renderer). The window around the stage paints first: under a window manager
    // this widget's own window can be exposed well before the window around it.
    QWidget* top = window();
    const QWindow* handle = top ? top->windowHandle() : nullptr;
    if (!top || top == this || (handle && handle->isExposed())) {
        m_firstFrameAllowed = true;
        return;
    }
    m_firstFrameAllowed = false;
    m_firstFrameWindow = top;
    top->installEventFilter(this);
    // a window that never paints (or is not the one the stage ends up in) holds it no longer
    QTimer::singleShot(kFirstFrameLongestHoldMs, this, [this] { allowFirstFrame(); });
}

void QTWidgetRenderSingleThread::requestPaint()
{
    m_paintRequested = true;
    wake();
}

void QTWidgetRenderSingleThread::wake()
{
    // the flag is read first: a running timer costs a writer no more than one load
    if (!m_asleep.load() || !m_asleep.exchange(false))
        return;
    g_sleepers.fetch_sub(1);
    QMetaObject::invokeMethod(this, "wakeTimer", Qt::QueuedConnection);
}

void QTWidgetRenderSingleThread::wakeTimer()
{
    if (m_asleep.load() || m_timer.isActive())
        return;
    m_idleTicks = 0;
    m_timer.start(30);
    repaintTick();
}

void QTWidgetRenderSingleThread::repaintTick()
{
    // The frame is drawn straight from the tick: it goes to the GL widget's own context and
    // needs no paint of this widget, which Qt may hold back or merge.
    if (m_renderEnabled.load() && m_firstFrameAllowed && frameDue()) {
        m_idleTicks = 0;
        paintCycle();
        return;
    }
    if (++m_idleTicks < kIdleTicksBeforeSleep)
        return;
    // Nothing changed for a while: no more ticks until something does. The flag goes up
    // before the sources are looked at again, so a change made meanwhile on another thread
    // either is seen here or wakes the timer itself.
    m_timer.stop();
    m_asleep.store(true);
    g_sleepers.fetch_add(1);
    if (m_renderEnabled.load() && m_firstFrameAllowed && frameDue())
        wake();
}

void QTWidgetRenderSingleThread::allowFirstFrame()
{
    if (m_firstFrameAllowed)
        return;
    if (m_firstFrameWindow)
        m_firstFrameWindow->removeEventFilter(this);
    m_firstFrameWindow = nullptr;
    m_firstFrameAllowed = true;
    requestPaint();
}

void QTWidgetRenderSingleThread::paintCycle()
{
    if (!m_renderEnabled.load())
        return;
    m_frameIdle.store(false);
    m_paintRequested = false;
    m_paintedChanges = FrameExchange::ActorFrameManager::changeCount();
    ++m_paintedFrames;
    resizeViews();
    bool empty = true;
    if (TaskCommand* cmd = popCommand(empty, m_commandWaitMs)) {
        cmd->ProcessExec();
        cmd->setExecEndState(true);  // may delete the command
    }
    frame();
    m_frameIdle.store(true);
}

void QTWidgetRenderSingleThread::drawOverlay()
{
    GLWidget* gl = mainGLWidget();
    if (!gl)
        return;
    EasySpliterHelper* helper = FrameExchange::SceneCfgShare::instance()->getSpliterHelper();
    const bool bars = helper && !helper->bars().empty();
    if (!bars && !m_captureRequested)
        return;
    {
        // QPainter and the grab change GL state behind the scene graph's back; the
        // scene graph's idea of that state must stay true, so it is put back as it was.
        // Marking the scene graph's modes dirty instead would flip its cached enables
        // and leave e.g. the head light switched off in the next frame.
        GlStateKeeper keep;
        if (bars)
            helper->drawBars();
        if (m_captureRequested) {
            m_captured = gl->grabFrameBuffer();
            m_captureRequested = false;
        }
    }
    if (QGLContext::currentContext() != gl->context())
        gl->makeCurrent();
}

QImage QTWidgetRenderSingleThread::grabFrame()
{
    m_captured = QImage();
    m_captureRequested = true;
    paintCycle();
    m_captureRequested = false;
    return m_captured;
}

bool QTWidgetRenderSingleThread::exportMainView(const std::string& path) const
{
    const osgViewer::View* view = SceneCfgShare::instance()->getMainViewPtr();
    if (!view || !view->getSceneData())
        return false;
    const osg::Camera* main = view->getCamera();
    osg::ref_ptr<osg::Camera> camera = new osg::Camera;
    camera->setName("StageMainView");
    camera->setReferenceFrame(osg::Transform::ABSOLUTE_RF);
    camera->setRenderOrder(osg::Camera::NESTED_RENDER);
    camera->setViewMatrix(main->getViewMatrix());
    camera->setProjectionMatrix(main->getProjectionMatrix());
    camera->setClearColor(main->getClearColor());
    camera->setClearMask(main->getClearMask());
    camera->setComputeNearFarMode(main->getComputeNearFarMode());
    camera->setCullingMode(main->getCullingMode());
    camera->setCullMask(main->getCullMask());
    camera->addChild(const_cast<osg::Node*>(view->getSceneData()));
    return osgDB::writeNodeFile(*camera, path);
}

void QTWidgetRenderSingleThread::paintEvent(QPaintEvent*)
{
    if (m_firstFrameAllowed)
        paintCycle();
}

bool QTWidgetRenderSingleThread::eventFilter(QObject* watched, QEvent* e)
{
    // whatever reaches the GL widget (input for the views and the splitter, a new size, an
    // exposure that asks for a redraw) may make a frame due
    if (watched == m_mainGLWidget && e->type() != QEvent::Timer)
        wake();
    // the window around the stage painted: the first frame follows on the next turn, after
    // whatever else waited for that paint
    if (watched == m_firstFrameWindow && e->type() == QEvent::Paint && !m_firstFrameAllowed)
        QTimer::singleShot(0, this, [this] { allowFirstFrame(); });
    return QWidget::eventFilter(watched, e);
}

bool QTWidgetRenderSingleThread::event(QEvent* e)
{
    if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape)
        emit ExitFullScreenState();
    return QWidget::event(e);
}

bool RenderMsgEventHandler::handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter&)
{
    if (ea.getEventType() != osgGA::GUIEventAdapter::USER)
        return false;
    auto* msg = dynamic_cast<const BVHTaskCommand::RenderMsg*>(ea.getUserData());
    if (!msg)
        return false;
    TaskCommand* cmd = msg->GetCommand();
    if (!cmd)
        return false;
    cmd->ProcessExec();
    cmd->setExecEndState(true);
    return true;
}

}  // namespace StageView
