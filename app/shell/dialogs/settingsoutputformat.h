/*
 * Declares a settings page that keeps each choice twice: as a plain value and as the widget that
 * shows it. Under the base class's contract, refresh() carries the values into the widgets, and
 * save() may refuse by returning false, which keeps the dialog open.
 */
#pragma once

#include "app/shell/dialogs/settingspagetemplate.h"

class QCheckBox;
class QComboBox;

// "Output Format": the solver's live BVH output (frame-rate reduction, rotation order,
// displacement, reference) and the coordinate systems of the calculation output.
class SettingsOutputFormat : public SettingsPageTemplate
{
    Q_OBJECT
public:
    explicit SettingsOutputFormat(QWidget* parent = nullptr);

    void readSettings();
    bool save() override;
    void refresh() override;
    QString title() const override;

    QComboBox* freqList() const { return freq_; }
    QComboBox* rotationList() const { return rotation_; }
    QCheckBox* displacementBox() const { return displacement_; }
    QCheckBox* referenceBox() const { return reference_; }
    QComboBox* quaternionList() const { return quaternion_; }
    QComboBox* accelerationList() const { return acceleration_; }
    QComboBox* gyroList() const { return gyro_; }

private:
    int freqRatio_ = 1;
    int rotationOrder_ = 1;
    int quaternionType_ = 0;
    int accelerationType_ = 0;
    int gyroType_ = 0;
    bool displacementOn_ = true;
    bool referenceOn_ = false;
    // The accessors return these pointers unchecked, so a caller gets null for any widget that has
    // not been created yet.
    QComboBox* freq_ = nullptr;
    QComboBox* rotation_ = nullptr;
    QCheckBox* displacement_ = nullptr;
    QCheckBox* reference_ = nullptr;
    QComboBox* quaternion_ = nullptr;
    QComboBox* acceleration_ = nullptr;
    QComboBox* gyro_ = nullptr;
};
