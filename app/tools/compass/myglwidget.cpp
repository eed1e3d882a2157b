#include "app/tools/compass/myglwidget.h"

#include <QMouseEvent>
#include <QWheelEvent>

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr float kRadiansPerPixel = 0.010471975f;  // 0.6 degrees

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
    points_ = points;
    update();
}

void MyGLWidget::cleanPointData()
{
    points_.clear();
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
    if (fittedCount_ >= kFitFrom && count - fittedCount_ < kRefitStep && count < CalcWork::kMaxPoints)
        return;
    fittedCount_ = points_.size();
    fitted_.clear();
    fit_ = compasstool::fitSamples(CalcWork::values(points_));
    if (!fit_.ok)
        return;
    const auto& u = fit_.transform;
    const auto& c = fit_.center;
    fitted_.reserve(size_t(points_.size()) * 3);
    for (const CalcWork::DataPoint& p : points_) {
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
    scenery_ = 0;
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
    glLightfv(GL_LIGHT0, GL_POSITION, position);
    glLightfv(GL_LIGHT0, GL_AMBIENT, white);
    glEnable(GL_LIGHT0);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, white);
    glEnable(GL_COLOR_MATERIAL);
    glColorMaterial(GL_FRONT, GL_AMBIENT_AND_DIFFUSE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ZERO);
}

void MyGLWidget::resizeGL(int w, int h)
{
    h = h > 0 ? h : 1;
    glViewport(0, 0, w, h);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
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
        if (!scenery_) {
            drawAxes();
            drawDiscs();
            return;
        }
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

void MyGLWidget::paintGL()
{
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glClearColor(52 / 255.f, 57 / 255.f, 63 / 255.f, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    gluLookAt(0.1 * eye_[0], 0.1 * eye_[1], 0.1 * eye_[2], 0, 0, 0, 0.1 * up_[0], 0.1 * up_[1], 0.1 * up_[2]);
    glScaled(zoom_, zoom_, zoom_);
    drawScenery();
    drawAxisLabels();

    const int n = points_.size();
    glPointSize(2);
    glColor3f(0, 1, 0);
    if (n > 0 && n < kFitFrom) {
        glBegin(GL_POINTS);
        for (const CalcWork::DataPoint& p : points_)
            glVertex3d(p.x * 0.008 + 2, p.y * 0.008 + 1.5, p.z * 0.008 + 3.2);
        glEnd();
    } else if (n >= kFitFrom) {
        runFit();
        glBegin(GL_POINTS);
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
    phi_ = phi0_ + (movePos_.x() - pressPos_.x()) * kRadiansPerPixel;
    theta_ = theta0_ + (movePos_.y() - pressPos_.y()) * kRadiansPerPixel;
    const double sp = std::sin(phi_), cp = std::cos(phi_), st = std::sin(theta_), ct = std::cos(theta_);
    eye_[0] = sp * st;
    eye_[1] = ct;
    eye_[2] = cp * st;
    normalise(eye_);
    // Up: the negated eye direction crossed with the horizontal direction of the orbit.
    const double h[3] = {-cp * st * st, 0, sp * st * st};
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
