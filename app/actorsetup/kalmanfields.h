/*
 * Gives names to single slots of a KalmanParams record. Each function returns a reference into the
 * caller's record, so one name serves for reading and writing, and the reference lasts only as
 * long as that record. The plain function form also lets a form list the addresses in
 * KalmanFieldsWidget::Field.
 */
#pragma once
// Named places of the fields in the actors' Kalman record.
#include "zucore/solver/actorrecords.h"

namespace kalmanfields {

using zucore::solver::KalmanParams;

// The names for values1 start at index 1; index 0 has none here.
inline double& wERR(KalmanParams& k)
{
    return k.values1[1];
}
inline double& aERR(KalmanParams& k)
{
    return k.values1[2];
}
inline double& alpha(KalmanParams& k)
{
    return k.values1[3];
}
inline double& dERR(KalmanParams& k)
{
    return k.values1[4];
}
inline double& gERR(KalmanParams& k)
{
    return k.values1[5];
}
inline double& damp(KalmanParams& k)
{
    return k.values1[6];
}
inline double& damp1(KalmanParams& k)
{
    return k.values1[7];
}
inline double& c(KalmanParams& k)
{
    return k.values1[8];
}
inline double& g(KalmanParams& k)
{
    return k.values1[9];
}
// Being an int, this one belongs in Field::integer; the double accessors go in Field::value.
inline int& stick(KalmanParams& k)
{
    return k.int2;
}
inline double& tcrrr(KalmanParams& k)
{
    return k.values2[0];
}
inline double& tol1(KalmanParams& k)
{
    return k.values2[1];
}
inline double& tol2(KalmanParams& k)
{
    return k.values2[2];
}
inline double& tol3(KalmanParams& k)
{
    return k.values2[3];
}
inline double& atol(KalmanParams& k)
{
    return k.values2[4];
}
inline double& vtol(KalmanParams& k)
{
    return k.values2[5];
}
inline double& KBodyX(KalmanParams& k)
{
    return k.values2[6];
}
inline double& kBodyV(KalmanParams& k)
{
    return k.values2[7];
}
inline double& kFeetX(KalmanParams& k)
{
    return k.values2[8];
}
inline double& kFeetV(KalmanParams& k)
{
    return k.values2[9];
}
inline double& kFeetZ(KalmanParams& k)
{
    return k.values2[10];
}
inline double& hipH(KalmanParams& k)
{
    return k.values2[11];
}
inline double& acmm(KalmanParams& k)
{
    return k.values2[12];
}
// A bool reference fits neither pointer of Field.
inline bool& massSwitch(KalmanParams& k)
{
    return k.switches[0];
}

}  // namespace kalmanfields
