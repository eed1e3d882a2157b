#pragma once
// The visualizer's fixed tables: the two 59-joint orders, the component labels and the
// channel groups, and the parsing of curve keys ("Hips@AngleX") into table slots.
#include <QString>

namespace datavl {

constexpr int kJointCount = 59;
constexpr int kHistory = 600;  // values kept per curve
constexpr int kBvhChannels = 6;  // displacement X Y Z, angle X Y Z
constexpr int kCalcChannels = 16;  // displacement 3, velocity 3, quaternion 4, acceleration 3, gyro 3

enum Source { BvhSource = 0, CalculationSource = 1 };

// One channel group: its text ("@Displacement"), its first channel slot and how many
// components it has; the components' labels start at `labelStart` of componentLabel.
struct ChannelGroup {
    const char* text;
    int firstChannel;
    int components;
    int labelStart;
};

// Joint i of the BVH (depth-first) order and of the calculation order.
const char* bvhJointName(int i);
const char* calcJointName(int i);
// Position of a joint name in either order, or -1.
int bvhJointIndex(const QString& name);
int calcJointIndex(const QString& name);

// Component labels: 0-2 "X" "Y" "Z", 3-6 "S" "X" "Y" "Z".
const char* componentLabel(int i);

// The groups of a source: two for BVH data, five for calculation data.
int groupCount(int source);
const ChannelGroup& group(int source, int index);

// Channel slot of a channel text ("@AngleX") for a source, or -1.
int channelSlot(int source, const QString& channel);
// Slot of a curve key in the source's table (joint x channels of the source), or -1.
int curveSlot(int source, const QString& key);
// Number of slots of a source's table.
constexpr int slotCount(int source)
{
    return source == BvhSource ? kJointCount * kBvhChannels : kJointCount * kCalcChannels;
}

// For BVH frames: the channel slot (3-5) of the first, second and third angle under a
// rotation order 0-5; -1 for other orders.
int angleChannel(int rotationOrder, int position);

}  // namespace datavl
