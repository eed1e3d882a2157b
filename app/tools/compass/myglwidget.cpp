/*
 * Paints the samples as green points over a backdrop of axes, labels and discs, seen by a camera
 * that the mouse and wheel move. New samples only replace the stored set and ask for a repaint;
 * the fit runs when a paint or a caller needs it. The backdrop is drawn first, since it clears or
 * overwrites the whole window, and is kept as pixels while the view stays the same. Changes of
 * camera, size or clear colour force a new drawing, while new samples do not.
 */
#include "app/tools/compass/myglwidget.h"

#include <QMouseEvent>
#include <QWheelEvent>

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>

namespace {

// A drag of 300 pixels turns the view by 180 degrees.
constexpr float kRadiansPerPixel = 0.010471975f;  // 0.6 degrees

// Drops errors left by earlier calls, so that the next check judges only what follows.
void clearGlErrors()
{
    // The limit ends the loop even if glGetError keeps reporting, as it can without a current
    // context.
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {}
}

// Scales v to length 1; a zero vector stays as it is, which avoids dividing by zero.
void normalise(double v[3])
{
    const double n = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (n <= 0)
        return;
    for (int i = 0; i < 3; ++i)
        v[i] /= n;
}

}  // namespace

MyGLWidget::MyGLWidget(QWidget* parent)
    : QGLWidget(parent)
    , phi0_(float(M_PI / 4))
    , theta0_(float(M_PI / 4))
    , quadric_(gluNewQuadric())
{
    setObjectName(QStringLiteral("MyGLWidget"));
    setCursor(Qt::OpenHandCursor);
}

MyGLWidget::~MyGLWidget()
{
    gluDeleteQuadric(quadric_);
}

void MyGLWidget::onNewPointArrived(const QVector<CalcWork::DataPoint>& points)
{
    // The vector holds the whole set so far, so it replaces the old one instead of being appended.
    points_ = points;
    update();
}

void MyGLWidget::cleanPointData()
{
    points_.clear();
    // -1 stands for no fit at all. Without this reset, a new collection that reached the old count
    // would keep the old fit.
    fittedCount_ = -1;
    fit_ = {};
    fitted_.clear();
    update();
}

void MyGLWidget::runFit()
{
    // Samples only grow within a collection: their count names the set. While they arrive
    // the drawing refits once per kRefitStep new samples, and on the last one.
    const int count = points_.size();
    if (fittedCount_ == count)
        return;
    // A fit at 150 samples is kept until 165, and meanwhile fit() and fittedPoints() describe the
    // first 150. Below kFitFrom a changed count is fitted at once when asked for.
    if (fittedCount_ >= kFitFrom && count - fittedCount_ < kRefitStep && count < CalcWork::kMaxPoints)
        return;
    // Set before the outcome is known, so a failed fit is not repeated on each paint. Until a
    // later one succeeds fitted_ stays empty, and from kFitFrom samples on no points are drawn.
    fittedCount_ = points_.size();
    fitted_.clear();
    fit_ = compasstool::fitSamples(CalcWork::values(points_));
    if (!fit_.ok)
        return;
    const auto& u = fit_.transform;
    const auto& c = fit_.center;
    fitted_.reserve(size_t(points_.size()) * 3);
    for (const CalcWork::DataPoint& p : points_) {
        // Subtracts the centre, then multiplies by the 3 x 3 transform stored row by row. The
        // results lie flat as x, y, z, so 150 samples give 450 numbers.
        const double d[3] = {p.x - c[0], p.y - c[1], p.z - c[2]};
        for (int r = 0; r < 3; ++r)
            fitted_.push_back(u[size_t(r * 3)] * d[0] + u[size_t(r * 3 + 1)] * d[1] + u[size_t(r * 3 + 2)] * d[2]);
    }
}

const compasstool::CompassFit& MyGLWidget::fit()
{
    runFit();
    return fit_;
}

const std::vector<double>& MyGLWidget::fittedPoints()
{
    runFit();
    return fitted_;
}

void MyGLWidget::initializeGL()
{
    // A new context brings this call again; the list name belonged to the old one and the stored
    // pixels are no longer to be used.
    scenery_ = 0;
    backdropDrawn_ = false;
    backdropValid_ = false;
    glClearDepth(1.0);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_POINT_SMOOTH);
    glHint(GL_POINT_SMOOTH_HINT, GL_NICEST);
    glEnable(GL_LINE_SMOOTH);
    glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
    glEnable(GL_POLYGON_SMOOTH);
    glHint(GL_POLYGON_SMOOTH_HINT, GL_NICEST);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    glClearColor(0, 0, 0, 0);
    glShadeModel(GL_SMOOTH);
    const GLfloat specular[4] = {1, 1, 1, 1};
    glMaterialfv(GL_FRONT, GL_SPECULAR, specular);
    glMaterialf(GL_FRONT, GL_SHININESS, 100);
    glEnable(GL_LIGHTING);
    const GLfloat position[4] = {400, 400, 0, 0.7f};
    const GLfloat white[4] = {1, 1, 1, 1};
    // GL transforms the position by the modelview matrix current now, before any camera is set, so
    // the light stays fixed to the viewer while the scene turns.
    glLightfv(GL_LIGHT0, GL_POSITION, position);
    glLightfv(GL_LIGHT0, GL_AMBIENT, white);
    glEnable(GL_LIGHT0);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, white);
    glEnable(GL_COLOR_MATERIAL);
    glColorMaterial(GL_FRONT, GL_AMBIENT_AND_DIFFUSE);
    glEnable(GL_BLEND);
    // The new colour times its alpha replaces the old one, which counts for nothing: opaque
    // drawing simply overwrites.
    glBlendFunc(GL_SRC_ALPHA, GL_ZERO);
}

void MyGLWidget::resizeGL(int w, int h)
{
    h = h > 0 ? h : 1;
    width_ = w;
    height_ = h;
    backdropDrawn_ = false;
    backdropValid_ = false;
    glViewport(0, 0, w, h);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // The shorter side spans 200 units and the longer one more, so shapes keep their proportions:
    // 400 x 200 gives -200 to 200 across and -100 to 100 up.
    const double r = double(w) / h;
    if (h < w)
        glOrtho(-100 * r, 100 * r, -100, 100, -100, 100);
    else
        glOrtho(-100, 100, -100 / r, 100 / r, -100, 100);
    glMatrixMode(GL_MODELVIEW);
}

void MyGLWidget::drawAxes()
{
    struct Axis {
        GLfloat colour[3];
        GLfloat end[3];
        GLfloat turn[4];
        const char* name;
    };
    static const Axis axes[3] = {
        {{1, 0, 0}, {4, -1, -1}, {-90, 0, 1, 0}, "X"},
        {{0, 1, 0}, {-1, 4, -1}, {90, 1, 0, 0}, "Y"},
        {{0, 0, 1}, {-1, -1, 4}, {180, 0, 1, 0}, "Z"},
    };
    for (const Axis& a : axes) {
        glColor3fv(a.colour);
        glBegin(GL_LINES);
        glVertex3f(-1, -1, -1);
        glVertex3fv(a.end);
        glEnd();
        glPushMatrix();
        glTranslatef(a.end[0], a.end[1], a.end[2]);
        glRotatef(a.turn[0], a.turn[1], a.turn[2], a.turn[3]);
        // Radius 0 comes first, so the tip sits on the axis end. The cone grows along its own +z,
        // which the turn points back down the line: -90 degrees about y sends +z to -x for the X
        // axis.
        gluCylinder(quadric_, 0, 0.1, 0.3, 200, 100);
        glPopMatrix();
    }
}

void MyGLWidget::drawAxisLabels()
{
    static const struct {
        GLfloat colour[3];
        double end[3];
        const char* name;
    } labels[3] = {{{1, 0, 0}, {4, -1, -1}, "X"}, {{0, 1, 0}, {-1, 4, -1}, "Y"}, {{0, 0, 1}, {-1, -1, 4}, "Z"}};
    for (const auto& l : labels) {
        glColor3fv(l.colour);
        renderText(l.end[0], l.end[1], l.end[2], QString::fromLatin1(l.name));
    }
}

// The arrows and discs never change: their many GLU facets are generated once into a list.
void MyGLWidget::drawScenery()
{
    if (!scenery_) {
        scenery_ = glGenLists(1);
        // glGenLists returns 0 when it has no list to give; the shapes are then drawn directly,
        // and the next call tries again.
        if (!scenery_) {
            drawAxes();
            drawDiscs();
            return;
        }
        // GL_COMPILE records without drawing, so the first paint needs the glCallList below too.
        glNewList(scenery_, GL_COMPILE);
        drawAxes();
        drawDiscs();
        glEndList();
    }
    glCallList(scenery_);
}

void MyGLWidget::drawDiscs()
{
    glPushMatrix();
    glTranslatef(1.5f, 1.5f, 1.5f);
    glColor3f(0.5f, 0, 0);
    gluDisk(quadric_, 0, 3, 200, 200);
    // The inner push undoes the second disc's turn, so the third starts from the unturned
    // position. The discs then lie in the xy, yz and xz planes through one centre.
    glPushMatrix();
    glRotatef(90, 0, 1, 0);
    glColor3f(0, 0.254f, 0);
    gluDisk(quadric_, 0, 3, 200, 200);
    glPopMatrix();
    glRotatef(90, 1, 0, 0);
    glColor3f(0, 0, 0.5f);
    gluDisk(quadric_, 0, 3, 200, 200);
    glPopMatrix();
}

bool MyGLWidget::Look::operator==(const Look& o) const
{
    // Exact comparison works here because the values are copied, not recomputed, while the view
    // rests.
    return std::equal(eye, eye + 3, o.eye) && std::equal(up, up + 3, o.up) && zoom == o.zoom &&
        std::equal(clear, clear + 4, o.clear) && width == o.width && height == o.height;
}

MyGLWidget::Look MyGLWidget::look() const
{
    Look l{};
    std::copy(eye_, eye_ + 3, l.eye);
    std::copy(up_, up_ + 3, l.up);
    l.zoom = zoom_;
    glGetFloatv(GL_COLOR_CLEAR_VALUE, l.clear);
    l.width = width_;
    l.height = height_;
    return l;
}

// The arrows and discs are hundreds of thousands of facets, far more than the samples: while
// the view stays, their drawing is read back once and put back pixel for pixel. A view that
// changes on every paint (a drag) is not read back: only a second drawing of one view is.
void MyGLWidget::drawBackdrop()
{
    const Look now = look();
    const bool same = backdropDrawn_ && now == backdropLook_;
    // A failed restore falls through to a full drawing, which is then stored anew because the look
    // is the same. For a resting view whose clear colour stays put, the first paint draws, the
    // second draws and stores, and the third restores.
    if (same && backdropValid_ && restoreBackdrop())
        return;
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    drawScenery();
    drawAxisLabels();
    backdropLook_ = now;
    backdropDrawn_ = true;
    backdropValid_ = false;
    // Has to happen before paintGL adds the points, or old samples would be baked into the
    // backdrop.
    if (same)
        storeBackdrop();
}

void MyGLWidget::storeBackdrop()
{
    backdropValid_ = false;
    if (width_ <= 0 || height_ <= 0)
        return;
    const size_t pixels = size_t(width_) * size_t(height_);
    backdropColour_.resize(pixels * 4);
    backdropDepth_.resize(pixels);
    clearGlErrors();
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    // Rows must be packed without gaps, since the buffers hold exactly width * height pixels; a
    // larger row length left by other code would make the reads run past their end.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glPixelStorei(GL_PACK_SKIP_ROWS, 0);
    glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, backdropColour_.data());
    glReadPixels(0, 0, width_, height_, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, backdropDepth_.data());
    glPopClientAttrib();
    // An error in either read leaves the copy unused, and the backdrop goes on being drawn in
    // full.
    backdropValid_ = glGetError() == GL_NO_ERROR;
}

bool MyGLWidget::restoreBackdrop()
{
    clearGlErrors();
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glViewport(0, 0, width_, height_);
    glRasterPos2i(-1, -1);  // the lower left corner of the window
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    glPixelZoom(1, 1);
    // Pixels from glDrawPixels pass through these stages like other fragments, so each one left on
    // could alter or drop stored values.
    for (GLenum off : {GL_LIGHTING, GL_BLEND, GL_ALPHA_TEST, GL_SCISSOR_TEST, GL_STENCIL_TEST, GL_FOG, GL_TEXTURE_1D,
             GL_TEXTURE_2D, GL_DITHER, GL_COLOR_LOGIC_OP})
        glDisable(off);
    // Depth first, with the colour masked; then the colour over it without touching the depth.
    glEnable(GL_DEPTH_TEST);
    // GL writes depth only while the depth test is enabled, so the test is made to pass everything
    // instead of being switched off.
    glDepthFunc(GL_ALWAYS);
    glDepthMask(GL_TRUE);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glDrawPixels(width_, height_, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, backdropDepth_.data());
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDisable(GL_DEPTH_TEST);
    glDrawPixels(width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, backdropColour_.data());
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glPopClientAttrib();
    glPopAttrib();
    if (glGetError() == GL_NO_ERROR)
        return true;
    backdropValid_ = false;
    return false;
}

void MyGLWidget::paintGL()
{
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    gluLookAt(0.1 * eye_[0], 0.1 * eye_[1], 0.1 * eye_[2], 0, 0, 0, 0.1 * up_[0], 0.1 * up_[1], 0.1 * up_[2]);
    // The projection is orthographic: moving the eye closer would not enlarge anything, so zoom is
    // a scale. At 15, one scene unit covers 15 of the shorter side's 200.
    glScaled(zoom_, zoom_, zoom_);
    drawBackdrop();
    glClearColor(52 / 255.f, 57 / 255.f, 63 / 255.f, 1);

    const int n = points_.size();
    glPointSize(2);
    glColor3f(0, 1, 0);
    if (n > 0 && n < kFitFrom) {
        glBegin(GL_POINTS);
        // Raw values are only shrunk and shifted into view: an x of 250 lands at 250 * 0.008 + 2 =
        // 4.
        for (const CalcWork::DataPoint& p : points_)
            glVertex3d(p.x * 0.008 + 2, p.y * 0.008 + 1.5, p.z * 0.008 + 3.2);
        glEnd();
    } else if (n >= kFitFrom) {
        runFit();
        glBegin(GL_POINTS);
        // The discs' centre is the origin here: a fitted vector of length 1 ends 2 units from it,
        // inside their radius of 3.
        for (size_t i = 0; i + 2 < fitted_.size(); i += 3)
            glVertex3d(2 * fitted_[i] + 1.5, 2 * fitted_[i + 1] + 1.5, 2 * fitted_[i + 2] + 1.5);
        glEnd();
    }
}

void MyGLWidget::mousePressEvent(QMouseEvent* event)
{
    pressPos_ = event->pos();
    setCursor(Qt::ClosedHandCursor);
}

void MyGLWidget::mouseMoveEvent(QMouseEvent* event)
{
    movePos_ = event->pos();
    // Measured from the press, not the last move, so rounding does not add up: 100 pixels to the
    // right add 60 degrees.
    phi_ = phi0_ + (movePos_.x() - pressPos_.x()) * kRadiansPerPixel;
    theta_ = theta0_ + (movePos_.y() - pressPos_.y()) * kRadiansPerPixel;
    const double sp = std::sin(phi_), cp = std::cos(phi_), st = std::sin(theta_), ct = std::cos(theta_);
    // theta is measured from the +y axis and phi around it, so 45 degrees each gives 0.5, 0.707,
    // 0.5.
    eye_[0] = sp * st;
    eye_[1] = ct;
    eye_[2] = cp * st;
    normalise(eye_);
    // Up: the negated eye direction crossed with the horizontal direction of the orbit.
    const double h[3] = {-cp * st * st, 0, sp * st * st};
    // With phi 0 and theta 90 degrees the eye is 0, 0, 1 and h is -1, 0, 0, which makes up 0, 1,
    // 0.
    const double e[3] = {-eye_[0], -eye_[1], -eye_[2]};
    up_[0] = e[1] * h[2] - e[2] * h[1];
    up_[1] = e[2] * h[0] - e[0] * h[2];
    up_[2] = e[0] * h[1] - e[1] * h[0];
    normalise(up_);
    update();
    setCursor(Qt::OpenHandCursor);
}

void MyGLWidget::mouseReleaseEvent(QMouseEvent*)
{
    phi0_ = phi_;
    theta0_ = theta_;
    setCursor(Qt::OpenHandCursor);
}

void MyGLWidget::wheelEvent(QWheelEvent* event)
{
    // Never below 1, so the drawing never shrinks to nothing or mirrors.
    if (event->angleDelta().y() > 0)
        zoom_ += 1;
    else if (zoom_ > 1)
        zoom_ = std::max(1.0, zoom_ - 1);
    update();
    event->accept();
}
