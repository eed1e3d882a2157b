#pragma once
// The expert panel over the contact-detection tolerances and gains ("Kalman Contact") of the current
// actor's Kalman record; always enabled, also while recording.
#include "app/actorsetup/kalmanfieldswidget.h"

#include <memory>

namespace Ui {
class YTKalmanContactWidget;
}

class YTKalmanContactWidget : public KalmanFieldsWidget
{
    Q_OBJECT
public:
    explicit YTKalmanContactWidget(QWidget* parent = nullptr);
    ~YTKalmanContactWidget() override;
    Ui::YTKalmanContactWidget* form() const { return ui_.get(); }

private:
    std::unique_ptr<Ui::YTKalmanContactWidget> ui_;
};

// The dock's widget.
class YTKalmanContactPanel : public QWidget
{
    Q_OBJECT
public:
    explicit YTKalmanContactPanel(QWidget* parent = nullptr);
    YTKalmanContactWidget* widget() const { return widget_; }

private:
    YTKalmanContactWidget* widget_;
};
