#pragma once
// A body-size profile as the capture program sends it: a title and twelve segment lengths
// in centimetres, in the order of the message's fields.
#include <QMetaType>
#include <QObject>
#include <QString>

class BodyDimension : public QObject
{
    Q_OBJECT
public:
    enum Length {
        Body,
        FootLength,
        ForeArm,
        Head,
        HeelHeight,
        HipWidth,
        LowerLeg,
        Neck,
        Palm,
        ShoulderWidth,
        UpperArm,
        UpperLeg,
        LengthCount
    };
    struct Lengths {
        double values[LengthCount] = {55.84, 25.0, 26.0, 15.94, 7.69, 18.5, 41.87, 9.47, 17.5, 32.0, 26.5, 41.87};
        double operator[](int i) const { return values[i]; }
    };

    explicit BodyDimension(QObject* parent = nullptr);

    QString name() const { return name_; }
    void setName(const QString& name) { name_ = name; }
    void setBody(double v) { lengths_.values[Body] = v; }
    void setFootLength(double v) { lengths_.values[FootLength] = v; }
    void setForeArm(double v) { lengths_.values[ForeArm] = v; }
    void setHead(double v) { lengths_.values[Head] = v; }
    void setHeelHeight(double v) { lengths_.values[HeelHeight] = v; }
    void setHipWidth(double v) { lengths_.values[HipWidth] = v; }
    void setLowerLeg(double v) { lengths_.values[LowerLeg] = v; }
    void setNeck(double v) { lengths_.values[Neck] = v; }
    void setPalm(double v) { lengths_.values[Palm] = v; }
    void setShoulderWidth(double v) { lengths_.values[ShoulderWidth] = v; }
    void setUpperArm(double v) { lengths_.values[UpperArm] = v; }
    void setUpperLeg(double v) { lengths_.values[UpperLeg] = v; }
    const Lengths& lengths() const { return lengths_; }

    // Twelve floats in metres in the solver's order: Head, Neck, Body, ShoulderWidth,
    // UpperArm, ForeArm, Palm, HipWidth, UpperLeg, LowerLeg, HeelHeight, FootLength.
    void solverDimensions(float out[12]) const;

private:
    QString name_;
    Lengths lengths_;
};

Q_DECLARE_METATYPE(BodyDimension*)
