/*
 * Draws a jointed figure in a chosen pose, or a flat hand, as a picture. renderPose() turns a pose
 * name into a table index and a viewing angle, and renderJoint() marks one bone of the A pose and
 * adds a caption. Both go through renderFigure(), which chains the rows of kSegments into joint
 * positions, measures the visible parts, scales them to fit and paints them in layers. The row
 * order of kSegments matters to that chain, and row indices are used as links.
 */
#include "tools/assetgen/posegen.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QVector>

#include <cmath>

#include "external/kvlib/include/kvlib_poses.h"

namespace assetgen {
namespace posegen {

struct Vec3 {
    double x, y, z;
};

// The quaternion must have unit length; another length would not give a pure rotation. A quarter
// turn about z (w = z = 0.7071) takes (1, 0, 0) to t = (0, 1.414, 0) and from there to (0, 1, 0).
Vec3 rotate(const kvposes::Quat& q, const Vec3& v)
{
    // v' = v + w t + u x t with u the vector part and t = 2 u x v.
    const double tx = 2 * (q.y * v.z - q.z * v.y);
    const double ty = 2 * (q.z * v.x - q.x * v.z);
    const double tz = 2 * (q.x * v.y - q.y * v.x);
    return {v.x + q.w * tx + (q.y * tz - q.z * ty), v.y + q.w * ty + (q.z * tx - q.x * tz),
            v.z + q.w * tz + (q.x * ty - q.y * tx)};
}

// One drawn segment: its bone (whose global rotation turns it), its parent joint and its
// rest offset in cm (BVH frame: Y up, facing +Z, +X to the performer's left).
struct Segment {
    // Several rows may share a bone: both hip rows use bone 0, so highlighting 0 marks the two of
    // them.
    int bone;
    // Must be smaller than the row's own index, because renderFigure() reads the parent's end
    // while it walks the table once from the top.
    int from;  // index of the segment whose end it starts at; -1: the hips
    Vec3 offset;
    // Pen width of the limb in the same units as the offset; the outline is added outside it.
    double width;
    const char* part;  // "arm-r", "arm-l", "torso", "leg"
};

// Inserting or moving a row shifts the indices, so the `from` values and kNeck have to follow. The
// numbers in the row comments are those indices, not bone numbers.
const Segment kSegments[] = {
    {20, -1, {0, 22, 0}, 15, "torso"},           // 0 spine
    {18, 0, {0, 23, 0}, 17, "torso"},            // 1 chest
    {16, 1, {0, 8, 0}, 7, "torso"},              // 2 neck
    {7, 1, {-15, 0, 0}, 8, "arm-r"},             // 3 right shoulder
    {8, 3, {-27, 0, 0}, 8, "arm-r"},             // 4 right upper arm
    {9, 4, {-25, 0, 0}, 7, "arm-r"},             // 5 right forearm
    {10, 5, {-15, 0, 0}, 7, "arm-r"},            // 6 right hand
    {11, 1, {15, 0, 0}, 8, "arm-l"},             // 7 left shoulder
    {12, 7, {27, 0, 0}, 8, "arm-l"},             // 8 left upper arm
    {13, 8, {25, 0, 0}, 7, "arm-l"},             // 9 left forearm
    {14, 9, {15, 0, 0}, 7, "arm-l"},             // 10 left hand
    {0, -1, {-9, -2, 0}, 12, "leg"},             // 11 right hip
    {1, 11, {0, -44, 0}, 11, "leg"},             // 12 right thigh
    {2, 12, {0, -42, 0}, 9, "leg"},              // 13 right shank
    {3, 13, {0, -6, 13}, 7, "leg"},              // 14 right foot
    {0, -1, {9, -2, 0}, 12, "leg"},              // 15 left hip
    {4, 15, {0, -44, 0}, 11, "leg"},             // 16 left thigh
    {5, 16, {0, -42, 0}, 9, "leg"},              // 17 left shank
    {6, 17, {0, -6, 13}, 7, "leg"},              // 18 left foot
};
constexpr int kSegmentCount = int(sizeof(kSegments) / sizeof(kSegments[0]));
constexpr int kNeck = 2;

// A name other than "singlearm" or "upbody" covers everything, so renderPose() rejects unknown
// names beforehand.
bool covered(const char* part, const QString& coverage)
{
    const QString p = QString::fromLatin1(part);
    if (coverage == "singlearm") return p == "arm-r";
    if (coverage == "upbody") return p != "leg";
    return true;
}

// The head has no row in kSegments; it is a circle set on the end of the neck, and needs its own
// case wherever bones are looked up.
constexpr int kHeadBone = 15;

bool drawsJoint(int joint)
{
    if (joint == kHeadBone)
        return true;
    for (const Segment& s : kSegments)
        if (s.bone == joint)
            return true;
    return false;
}

// `highlight` is a bone number; the default of -1 matches no row, so nothing is marked.
QImage renderFigure(int pose, double turnDegrees, const QString& coverage, int width, int height, int highlight = -1)
{
    // Joint positions.
    QVector<Vec3> start(kSegmentCount), end(kSegmentCount);
    const Vec3 hips{0, 0, 0};
    for (int i = 0; i < kSegmentCount; ++i) {
        const Segment& s = kSegments[i];
        start[i] = s.from < 0 ? hips : end[s.from];
        // The rotation is global, so it is applied to the rest offset alone and not combined with
        // the parent's. Positions are worked out for hidden segments too, since a visible arm
        // hangs from a hidden chest.
        const Vec3 d = rotate(kvposes::poseRotation(pose, s.bone), s.offset);
        end[i] = {start[i].x + d.x, start[i].y + d.y, start[i].z + d.z};
    }
    // S is seen in three-quarter view so the bent knees show.
    const double t = turnDegrees * 3.14159265358979323846 / 180.0;
    // A parallel projection after a turn about the vertical axis. At 0 degrees the figure faces
    // the viewer, with its left side (+X) on the right of the picture. At -40 degrees a point 10
    // cm forward moves about 6.4 to the left.
    auto project = [&](const Vec3& v) { return QPointF(v.x * std::cos(t) + v.z * std::sin(t), -v.y); };

    const double headRadius = 11;
    QRectF box;
    bool first = true;
    // Adds a square around a point. The segment calls pass the full width as radius, which exceeds
    // the half width plus the 2.6 outline even for the thinnest limb (7 against 6.1), so round
    // caps are not cut off.
    auto grow = [&](const QPointF& p, double r) {
        const QRectF b(p.x() - r, p.y() - r, 2 * r, 2 * r);
        box = first ? b : box.united(b);
        first = false;
    };
    const bool head = coverage != "singlearm";
    for (int i = 0; i < kSegmentCount; ++i) {
        if (!covered(kSegments[i].part, coverage)) continue;
        grow(project(start[i]), kSegments[i].width);
        grow(project(end[i]), kSegments[i].width);
    }
    // The centre lies 10 above the end of the neck with a radius of 11, so the circle overlaps the
    // neck by 1 and leaves no gap.
    const QPointF headCentre = project(end[kNeck]) + QPointF(0, -headRadius + 1);
    if (head) grow(headCentre, headRadius + 3);

    QImage img(width, height, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    const double margin = 0.08 * std::min(width, height);
    // The smaller ratio lets both directions fit inside the margin, at the cost of empty space in
    // the other one.
    const double scale = std::min((width - 2 * margin) / box.width(), (height - 2 * margin) / box.height());
    p.translate(width / 2.0, height / 2.0);
    p.scale(scale, scale);
    // Painter transforms act on points in reverse order of the calls: the box centre moves to the
    // origin, is scaled, and then lands in the middle of the image.
    p.translate(-box.center());

    const QColor outline(30, 42, 54);
    const QColor fill(226, 234, 242);
    const QColor marked(222, 58, 40);
    const double edge = 2.6;
    // Far side first, so the near limbs overlap it; the marked bone last, on top.
    for (int pass = 0; pass < 3; ++pass) {
        for (int i = 0; i < kSegmentCount; ++i) {
            if (!covered(kSegments[i].part, coverage)) continue;
            const bool isMarked = kSegments[i].bone == highlight;
            if (pass == 2 && !isMarked)
                continue;
            const QLineF line(project(start[i]), project(end[i]));
            if (pass == 0)
                p.setPen(QPen(outline, kSegments[i].width + 2 * edge, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            else
                p.setPen(
                    QPen(pass == 2 ? marked : fill, kSegments[i].width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.drawLine(line);
        }
        if (head && (pass < 2 || highlight == kHeadBone)) {
            p.setPen(Qt::NoPen);
            p.setBrush(pass == 0 ? outline : pass == 2 || highlight == kHeadBone ? marked : fill);
            const double r = headRadius + (pass == 0 ? edge : 0);
            p.drawEllipse(headCentre, r, r);
        }
    }
    p.end();
    return img;
}

// The hand of the T pose seen from above: flat, palm down, fingers together and straight.
QImage renderHand(int width, int height)
{
    QImage img(width, height, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    // The shape is laid out on a 100 by 100 grid, so an image that is not square stretches it.
    p.scale(width / 100.0, height / 100.0);
    const QColor outline(30, 42, 54);
    const QColor fill(226, 234, 242);
    QPainterPath hand;
    hand.addRoundedRect(QRectF(8, 38, 16, 24), 4, 4);   // wrist
    hand.addRoundedRect(QRectF(20, 32, 34, 36), 8, 8);  // back of the hand
    const double fingers[4][2] = {{34, 34}, {42, 41}, {50, 48}, {58, 55}};
    const double lengths[4] = {36, 40, 38, 30};
    for (int i = 0; i < 4; ++i)
        hand.addRoundedRect(QRectF(50, fingers[i][0] - 1, lengths[i], 8.5), 4, 4);
    QPainterPath thumb;
    thumb.moveTo(30, 34);
    thumb.cubicTo(38, 22, 48, 18, 60, 20);
    thumb.lineTo(62, 27);
    thumb.cubicTo(52, 28, 44, 32, 40, 38);
    thumb.closeSubpath();
    hand.addPath(thumb);
    // Winding fill keeps overlapping pieces solid, where the odd-even rule would cut holes. It
    // must be set before simplified(), which then merges the pieces into one outline without inner
    // seams.
    hand.setFillRule(Qt::WindingFill);
    const QPainterPath outlineShape = hand.simplified();
    p.setPen(QPen(outline, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(fill);
    p.drawPath(outlineShape);
    p.end();
    return img;
}

} // namespace posegen

QImage renderJoint(int joint, const QString& caption, const QString& fontFamily, int width, int height)
{
    // The minimum height leaves at least 34 pixels for the figure above the 26-pixel caption band.
    if (!posegen::drawsJoint(joint) || width < 40 || height < 60)
        return QImage();
    const int band = 26;
    const QImage figure = posegen::renderFigure(kvposes::kPoseA, 0, "full", width, height - band, joint);
    QImage img(width, height, QImage::Format_ARGB32_Premultiplied);
    img.fill(QColor(250, 251, 252));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.drawImage(0, 0, figure);
    QFont font(fontFamily);
    font.setPixelSize(13);
    font.setBold(true);
    p.setFont(font);
    p.setPen(QColor(30, 42, 54));
    p.drawText(QRect(2, height - band, width - 4, band), Qt::AlignCenter, caption);
    p.end();
    return img.convertToFormat(QImage::Format_ARGB32);
}

QImage renderPose(const QString& pose, const QString& coverage, int width, int height)
{
    // Checked before the pose, so "hand" needs a known coverage as well, although the hand looks
    // the same for each.
    if (coverage != "full" && coverage != "upbody" && coverage != "singlearm") return QImage();
    if (pose == "hand") return posegen::renderHand(width, height);
    if (pose == "T") return posegen::renderFigure(kvposes::kPoseT, 0, coverage, width, height);
    if (pose == "A") return posegen::renderFigure(kvposes::kPoseA, 0, coverage, width, height);
    if (pose == "steady") return posegen::renderFigure(kvposes::kPoseSteady, 0, coverage, width, height);
    if (pose == "S") return posegen::renderFigure(kvposes::kPoseS, -40, coverage, width, height);
    return QImage();
}

} // namespace assetgen
