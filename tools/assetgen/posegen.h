#pragma once
// Calibration pose pictures: a light figure with a dark outline on a transparent ground,
// posed by the solver stand-in's pose table, so each picture shows what the solver expects.
#include <QImage>
#include <QString>

namespace assetgen {

// pose: "T", "A", "S", "steady" or "hand"; coverage: "full", "upbody" or "singlearm" (only
// the bones of that sensor set are drawn). A null image for an unknown name.
QImage renderPose(const QString& pose, const QString& coverage, int width, int height);

// The A-posed figure with the bone of `joint` (a bone number; 15, the head, is its circle)
// filled in a signal colour, and `caption` (the joint's name) beneath it in `fontFamily`.
// A null image for a joint the figure does not draw.
QImage renderJoint(int joint, const QString& caption, const QString& fontFamily, int width, int height);

} // namespace assetgen
