#pragma once
// The expert panel over the filter's error and damping terms ("KalmanParameters") of the current
// actor's Kalman record; always enabled, also while recording.
#include "app/actorsetup/kalmanfieldswidget.h"

#include <memory>

namespace Ui {
class YTKalmanParametersWidget;
}

class YTKalmanParametersWidget : public KalmanFieldsWidget
{
    Q_OBJECT
public:
    explicit YTKalmanParametersWidget(QWidget* parent = nullptr);
    ~YTKalmanParametersWidget() override;
    Ui::YTKalmanParametersWidget* form() const { return ui_.get(); }

private:
    std::unique_ptr<Ui::YTKalmanParametersWidget> ui_;
};

// The dock's widget.
class YTKalmanParametersPanel : public QWidget
{
    Q_OBJECT
public:
    explicit YTKalmanParametersPanel(QWidget* parent = nullptr);
    YTKalmanParametersWidget* widget() const { return widget_; }

private:
    YTKalmanParametersWidget* widget_;
};
