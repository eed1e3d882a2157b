/*
 * Holds a profile's lengths and converts them for the solver.
 */
#include "harvester/bodydimension.h"

BodyDimension::BodyDimension(QObject* parent)
    : QObject(parent)
{
    // The static makes the registration run once, on the first construction.
    static const int registered = qRegisterMetaType<BodyDimension*>("BodyDimension*");
    (void)registered;
}

void BodyDimension::solverDimensions(float out[12]) const
{
    static const int order[12] = {
        Head, Neck, Body, ShoulderWidth, UpperArm, ForeArm, Palm, HipWidth, UpperLeg, LowerLeg, HeelHeight, FootLength};
    // The default Head, 15.94 cm at index 3, becomes out[0] = 0.1594.
    for (int i = 0; i < 12; ++i)
        out[i] = static_cast<float>(lengths_.values[order[i]] / 100.0);
}
