#pragma once
// The "Model Alignment" panel: yaw, pitch and roll of the current actor's model, kept per
// actor in its parameter file; Apply recalculates an opened recording with them.
#include "app/actorsetup/actorparamswidget.h"

#include <memory>

namespace Ui {
class YTActorAlignmentWidget;
}

class YTActorAlignmentWidget : public ActorParamsWidget
{
    Q_OBJECT
public:
    explicit YTActorAlignmentWidget(QWidget* parent = nullptr);
    ~YTActorAlignmentWidget() override;

    void refresh() override;
    Ui::YTActorAlignmentWidget* form() const { return ui_.get(); }

    void currentActorChanged(Actor* now, Actor* old, ActorsManagerBase* list) override;
    void OnLanguageChanged() override;

public slots:
    void on_horizontalSlider_Yaw_valueChanged(int value);
    void on_horizontalSlider_Pitch_valueChanged(int value);
    void on_horizontalSlider_Roll_valueChanged(int value);
    void on_btnApply_clicked();
    void on_pushButtonReset_clicked();

protected:
    void readKeys(ActorParamFile& file, Actor* actor) override;
    void writeKeys(ActorParamFile& file, Actor* actor) override;

private:
    // Angle `which` (0 yaw, 1 pitch, 2 roll) moved to `degrees`; the others keep theirs.
    void turn(int which, double degrees);

    std::unique_ptr<Ui::YTActorAlignmentWidget> ui_;
    double angles_[3] = {0, 0, 0};  // yaw, pitch, roll as last read or set
};
