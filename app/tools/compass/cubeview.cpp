/*
 * Draws a coloured box, turned by the latest quaternion, as the GL background of a graphics scene.
 * The view passes each sample to the scene, which stores it as a matrix and asks for a repaint;
 * the next background paint hands that matrix and the pixel area to the cube item. Resizing the
 * view sets the scene rectangle from which the area is computed. Attributes and matrices are saved
 * around the GL drawing, so that QPainter finds its own state again.
 */
#include "app/tools/compass/cubeview.h"

#include <QGLFormat>
#include <QGLWidget>
#include <QPainter>
#include <QResizeEvent>

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

namespace {

// Call between glBegin(GL_QUADS) and glEnd. Colour and normal precede the corners because glVertex
// takes the values current at that moment.
void face(const GLfloat colour[3], const GLfloat normal[3], const GLfloat corners[4][3])
{
    glColor3f(colour[0] / 255.f, colour[1] / 255.f, colour[2] / 255.f);
    glNormal3fv(normal);
    for (int i = 0; i < 4; ++i)
        glVertex3fv(corners[i]);
}

void unitCube()
{
    static const GLfloat colours[6][3] = {
        {182, 198, 213}, {78, 92, 106}, {110, 125, 142}, {70, 77, 85}, {88, 96, 107}, {229, 241, 253}};
    static const GLfloat normals[6][3] = {{0, 0, 1}, {0, 0, -1}, {0, 1, 0}, {0, -1, 0}, {1, 0, 0}, {-1, 0, 0}};
    // Counter-clockwise seen from outside: +z, -z, +y, -y, +x, -x.
    static const GLfloat corners[6][4][3] = {
        {{-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}},
        {{-1, -1, -1}, {-1, 1, -1}, {1, 1, -1}, {1, -1, -1}},
        {{-1, 1, -1}, {-1, 1, 1}, {1, 1, 1}, {1, 1, -1}},
        {{-1, -1, -1}, {1, -1, -1}, {1, -1, 1}, {-1, -1, 1}},
        {{1, -1, -1}, {1, 1, -1}, {1, 1, 1}, {1, -1, 1}},
        {{-1, -1, -1}, {-1, -1, 1}, {-1, 1, 1}, {-1, 1, -1}},
    };
    glBegin(GL_QUADS);
    for (int i = 0; i < 6; ++i)
        face(colours[i], normals[i], corners[i]);
    glEnd();
}

}  // namespace

CubeItem::CubeItem(QObject* parent)
    : QObject(parent)
{}

void CubeItem::draw(const QRect& rect, const std::array<float, 16>& posture)
{
    rect_ = rect;
    const int side = std::min(rect.width(), rect.height());
    // Centres the largest square that fits: 400 x 300 gives side 300 and a left offset of 50.
    glViewport(rect.left() + (rect.width() - side) / 2, rect.top() + (rect.height() - side) / 2, side, side);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // Half the near plane's width at distance 0.5: tan 30 degrees * 0.5 = 0.289, a field of view
    // of 60 degrees both ways.
    const double t = std::tan(30.0 * M_PI / 180.0) * 0.5;
    glFrustum(-t, t, -t, t, 0.5, 100);
    glTranslatef(0, 0, -2.5f);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    // GL takes matrices column by column.
    GLfloat columns[16];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            columns[c * 4 + r] = posture[size_t(r * 4 + c)];
    glMultMatrixf(columns);
    // The call nearest the vertices acts first: the cube is squeezed to 1.4 x 0.4 x 0.8, then
    // turned. Scaling before glMultMatrixf would skew the turned box.
    glScalef(0.7f, 0.2f, 0.4f);
    unitCube();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
}

CubeScene::CubeScene(QObject* parent)
    : QGraphicsScene(parent)
{}

void CubeScene::renderThreadStart()
{
    if (!cube_)
        cube_ = new CubeItem(this);
}

void CubeScene::onRawDataArrived(quint8, SensorQuat q)
{
    const float q0 = q.w, q1 = q.x, q2 = q.y, q3 = q.z;
    // The usual quaternion rotation with the axes renamed: screen x is the sensor's -y, screen y
    // its z, screen z its x. So w = z = 0.707, a quarter turn about the sensor's z, gives row 0 as
    // 0, 0, -1, a turn about screen y. The formula needs a unit quaternion.
    posture_ = {1 - 2 * (q1 * q1 + q3 * q3), 2 * q0 * q1 - 2 * q2 * q3, -2 * q1 * q2 - 2 * q0 * q3, 0,
        -2 * q2 * q3 - 2 * q0 * q1, 1 - 2 * (q1 * q1 + q2 * q2), 2 * q1 * q3 - 2 * q0 * q2, 0,
        2 * q0 * q3 - 2 * q1 * q2, 2 * q1 * q3 + 2 * q0 * q2, 1 - 2 * (q2 * q2 + q3 * q3), 0, 0, 0, 0, 1};
    update();
}

void CubeScene::drawBackground(QPainter* painter, const QRectF&)
{
    painter->beginNativePainting();
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glClearColor(52 / 255.f, 57 / 255.f, 63 / 255.f, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_LIGHTING);
    // With lighting on, glColor has no effect unless it feeds the material.
    glEnable(GL_COLOR_MATERIAL);
    const GLfloat ambient[4] = {0.7f, 0.7f, 0.7f, 1};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    const int ratio = std::max(1, pixelRatio_);
    // A ratio still at 0 counts as 1. QRect's corners are inclusive, hence the -1: width 400 at
    // ratio 2 ends at 799.
    const QRect area(QPoint(0, 0), QPoint(int(width() * ratio) - 1, int(height() * ratio) - 1));
    if (cube_)
        cube_->draw(area, posture_);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glDisable(GL_COLOR_MATERIAL);
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glPopAttrib();
    painter->endNativePainting();
}

Rect::Rect(QWidget* parent)
    : QGraphicsView(parent)
    , scene_(new CubeScene(this))
{
    setFrameShape(QFrame::NoFrame);
    setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    setViewport(new QGLWidget(QGLFormat(QGL::SampleBuffers)));
    setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setScene(scene_);
    scene_->renderThreadStart();
}

void Rect::onSensorPostureArrive(quint8 id, SensorQuat q)
{
    scene_->onRawDataArrived(id, q);
}

void Rect::resizeEvent(QResizeEvent* event)
{
    scene_->setSceneRect(0, 0, event->size().width(), event->size().height());
    QGraphicsView::resizeEvent(event);
}
