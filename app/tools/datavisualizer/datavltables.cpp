/*
 * Translates curve keys such as "Hips@AngleX" into slots of a flat joint-by-channel table, and
 * table positions back into names and labels. The text before the '@' is looked up in the joint
 * order of the chosen source, the rest is matched against that source's channel groups, and both
 * results make the slot. Bad positions and unknown texts give an empty string or -1, while a bad
 * group index is clamped.
 */
#include "app/tools/datavisualizer/datavltables.h"

#include "common/bonenames/bonenames.h"

#include <QtGlobal>

namespace datavl {
namespace {

const char* const kLabels[7] = {"X", "Y", "Z", "S", "X", "Y", "Z"};

const ChannelGroup kBvhGroups[2] = {
    {"@Displacement", 0, 3, 0},
    {"@Angle", 3, 3, 0},
};
const ChannelGroup kCalcGroups[5] = {
    {"@Displacement", 0, 3, 0},
    {"@Velocity", 3, 3, 0},
    {"@Quat", 6, 4, 3},
    {"@Acceleration", 10, 3, 0},
    {"@Gyro", 13, 3, 0},
};

// Axis (0 X, 1 Y, 2 Z) of the first, second and third angle per rotation order.
const int kAngleAxes[6][3] = {{0, 2, 1}, {1, 0, 2}, {0, 1, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};

int indexIn(const int* order, const QString& name)
{
    const QByteArray latin = name.toLatin1();
    for (int i = 0; i < kJointCount; ++i)
        if (latin == bonenames::boneName(order[i]))
            return i;
    return -1;
}

}  // namespace

const char* bvhJointName(int i)
{
    return i >= 0 && i < kJointCount ? bonenames::boneName(bonenames::bvhJointOrder()[i]) : "";
}

const char* calcJointName(int i)
{
    return i >= 0 && i < kJointCount ? bonenames::boneName(bonenames::calcJointOrder()[i]) : "";
}

int bvhJointIndex(const QString& name)
{
    return indexIn(bonenames::bvhJointOrder(), name);
}

int calcJointIndex(const QString& name)
{
    return indexIn(bonenames::calcJointOrder(), name);
}

const char* componentLabel(int i)
{
    return i >= 0 && i < 7 ? kLabels[i] : "";
}

int groupCount(int source)
{
    return source == BvhSource ? 2 : 5;
}

const ChannelGroup& group(int source, int index)
{
    const int n = groupCount(source);
    index = qBound(0, index, n - 1);
    return source == BvhSource ? kBvhGroups[index] : kCalcGroups[index];
}

// The size test wants exactly one character after the group text, so "@Angle" and "@AngleXY" both
// fail. For calculation data "@QuatX" is slot 7: the group's labels start at 3 with "S", so "X" is
// component 1, added to first channel 6.
int channelSlot(int source, const QString& channel)
{
    for (int g = 0; g < groupCount(source); ++g) {
        const ChannelGroup& gr = group(source, g);
        const QLatin1String text(gr.text);
        if (!channel.startsWith(text) || channel.size() != text.size() + 1)
            continue;
        const QChar label = channel.back();
        for (int c = 0; c < gr.components; ++c)
            if (label == QLatin1Char(kLabels[gr.labelStart + c][0]))
                return gr.firstChannel + c;
    }
    return -1;
}

int curveSlot(int source, const QString& key)
{
    const int at = key.indexOf(QLatin1Char('@'));
    // A key without '@', or with nothing before it, names no joint.
    if (at <= 0)
        return -1;
    const QString joint = key.left(at);
    const int j = source == BvhSource ? bvhJointIndex(joint) : calcJointIndex(joint);
    const int c = channelSlot(source, key.mid(at));
    if (j < 0 || c < 0)
        return -1;
    // Joint 2 with channel 4 is slot 16 for BVH data and slot 36 for calculation data.
    return j * (source == BvhSource ? kBvhChannels : kCalcChannels) + c;
}

// Order 0 puts its second angle on axis 2, so position 1 gives slot 3 + 2 = 5.
int angleChannel(int rotationOrder, int position)
{
    if (rotationOrder < 0 || rotationOrder > 5 || position < 0 || position > 2)
        return -1;
    return 3 + kAngleAxes[rotationOrder][position];
}

}  // namespace datavl
