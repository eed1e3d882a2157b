#pragma once
// The "Parameters" panel: joint and step stiffness, step constraint, magnetic immunity,
// ground and climbing contact, ground height, foot lock, contact points, hip height and the
// centre-of-mass threshold of the current actor, kept per actor in its parameter file.
#include "app/actorsetup/actorparamswidget.h"
#include "zucore/solver/actorrecords.h"
#include "zucore/solver/playcontroller.h"

#include <memory>

namespace Ui {
class YTParametersWidget;
}

class YTParametersWidget : public ActorParamsWidget, public zucore::solver::PlayController::IDelegate
{
    Q_OBJECT
public:
    // What an actor without a file gets, and what Reset applies.
    struct Values {
        zucore::solver::KalmanParams kalman;  // hipH, acmm and the switches count here
        float joint = 0.65f;
        float step = 0.85f;
        float constraint = 0.25f;
        int magnetic = 0;
        bool climb = false;
        float ground = 0.0f;
        bool contacts[3] = {true, false, false};
    };
    static Values defaults();

    explicit YTParametersWidget(QWidget* parent = nullptr);
    ~YTParametersWidget() override;

    void refresh() override;
    Ui::YTParametersWidget* form() const { return ui_.get(); }
    // The values shown now, as read from the solver.
    const Values& shownValues() const { return shown_; }

    void currentActorChanging(Actor* now, Actor* old, ActorsManagerBase* list) override;
    void currentActorChanged(Actor* now, Actor* old, ActorsManagerBase* list) override;
    void OnLanguageChanged() override;
    void fileOpened(const std::string& path, int kind, zucore::solver::PlayController* controller) override;

public slots:
    void on_horizontalSlider_JS_valueChanged(int value);
    void on_horizontalSlider_SS_valueChanged(int value);
    void on_horizontalSlider_SC_valueChanged(int value);
    void on_comboBox_Mag_currentIndexChanged(int index);
    void on_checkBox_GC_toggled(bool checked);
    void on_checkBox_Feet_toggled(bool checked);
    void on_checkBox_Hands_toggled(bool checked);
    void on_checkBox_Hip_toggled(bool checked);
    void on_lineEdit_HH_editingFinished();
    void on_lineEdit_CoM_editingFinished();
    void on_checkBox_CoM_toggled(bool checked);
    void on_checkBox_footLock_toggled(bool checked);
    void on_groundLevel_editingFinished();
    void on_btnApply_clicked();
    void on_pushButtonReset_clicked();

protected:
    void readKeys(ActorParamFile& file, Actor* actor) override;
    void writeKeys(ActorParamFile& file, Actor* actor) override;

private:
    void apply(const Values& values, Actor* actor);
    void fillMagneticList();
    void showValueLabels();
    void setContact(int option, bool on);

    std::unique_ptr<Ui::YTParametersWidget> ui_;
    bool refilling_ = false;
    Values shown_;
};

// The dock's widget: the panel in a container that keeps mouse presses to itself.
class YTParametersPanel : public QWidget
{
    Q_OBJECT
public:
    explicit YTParametersPanel(QWidget* parent = nullptr);
    YTParametersWidget* widget() const { return widget_; }

private:
    YTParametersWidget* widget_;
};
