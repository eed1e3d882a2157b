#pragma once
// The "Smooth Factor" panel: the current actor's smoothing filter and its six factors, and
// the solver-wide lost-data fitting; kept per actor in its parameter file.
#include "app/actorsetup/actorparamswidget.h"
#include "zucore/solver/actorrecords.h"
#include "zucore/solver/playcontroller.h"

#include <memory>

class QLineEdit;

namespace Ui {
class YTSmoothFactorWidget;
}

class YTSmoothFactorWidget : public ActorParamsWidget, public zucore::solver::PlayController::IDelegate
{
    Q_OBJECT
public:
    explicit YTSmoothFactorWidget(QWidget* parent = nullptr);
    ~YTSmoothFactorWidget() override;

    void refresh() override;
    Ui::YTSmoothFactorWidget* form() const { return ui_.get(); }

    void currentActorChanged(Actor* now, Actor* old, ActorsManagerBase* list) override;
    void OnLanguageChanged() override;
    void fileOpened(const std::string& path, int kind, zucore::solver::PlayController* controller) override;

public slots:
    void on_pushButton_Apply_clicked();
    void on_checkBox_Enable_toggled(bool checked);
    void on_checkBox_LostDataFit_toggled(bool checked);
    void on_pushButtonReset_clicked();

protected:
    void readKeys(ActorParamFile& file, Actor* actor) override;
    void writeKeys(ActorParamFile& file, Actor* actor) override;

private:
    // The six fields in the order the panel checks and writes them, with their factors.
    struct Field {
        QLineEdit* edit;
        int zucore::solver::SmoothFactors::*factor;
    };
    QList<Field> fields() const;
    void showFactors(const zucore::solver::SmoothFactors& factors);
    void setFieldsEnabled(bool on);

    std::unique_ptr<Ui::YTSmoothFactorWidget> ui_;
    zucore::solver::SmoothFactors shown_;  // as last read for the current actor
};

class YTSmoothFactorPanel : public QWidget
{
    Q_OBJECT
public:
    explicit YTSmoothFactorPanel(QWidget* parent = nullptr);
    YTSmoothFactorWidget* widget() const { return widget_; }

private:
    YTSmoothFactorWidget* widget_;
};
