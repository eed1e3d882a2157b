#pragma once

#include "app/shell/dialogs/settingspagetemplate.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;

// "Advanced": finger freedom, the foot-contact optimisation level and the gyroscope mode
// of the Kova family. Saving stores them and applies them to the solver and the devices.
class SettingsAdvanced : public SettingsPageTemplate
{
    Q_OBJECT
public:
    explicit SettingsAdvanced(QWidget* parent = nullptr);

    void readSettings();
    bool save() override;
    void refresh() override;
    QString title() const override;

    QComboBox* levelList() const { return optLevel_; }
    QComboBox* gyroList() const { return gyro_; }
    QCheckBox* fingerBox() const { return finger_; }

private:
    bool fingerConstrain_ = true;
    int contactLevel_ = 2;
    int gyroType_ = -1;
    QGroupBox* group_ = nullptr;
    QLabel* levelLabel_ = nullptr;
    QComboBox* optLevel_ = nullptr;
    QCheckBox* finger_ = nullptr;
    QLabel* gyroLabel_ = nullptr;
    QComboBox* gyro_ = nullptr;
};
