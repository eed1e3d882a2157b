/*
 * Ties the form's line edits to error and damping fields of the Kalman record through a table
 * handed to KalmanFieldsWidget, and wraps the widget in a container for the dock.
 */
#include "app/actorsetup/ytkalmanparameterswidget.h"

#include "app/actorsetup/kalmanfields.h"
#include "app/actorsetup/panelcontainer.h"
#include "ui_ytkalmanparameterswidget.h"

namespace kf = kalmanfields;

YTKalmanParametersWidget::YTKalmanParametersWidget(QWidget* parent)
    : KalmanFieldsWidget(parent)
    , ui_(new Ui::YTKalmanParametersWidget)
{
    ui_->setupUi(this);
    // All rows use the second slot for their accessor and leave the third null. dERR has four
    // decimals where the others have two: 0.0012 would otherwise read 0.00. The table needs the
    // edits that setupUi creates.
    start(
        {
            {ui_->lineEdit_wERR, &kf::wERR, nullptr, "%.2f"},
            {ui_->lineEdit_aERR, &kf::aERR, nullptr, "%.2f"},
            {ui_->lineEdit_alpha, &kf::alpha, nullptr, "%.2f"},
            {ui_->lineEdit_dERR, &kf::dERR, nullptr, "%.4f"},
            {ui_->lineEdit_gERR, &kf::gERR, nullptr, "%.2f"},
            {ui_->lineEdit_damp, &kf::damp, nullptr, "%.2f"},
            {ui_->lineEdit_damp1, &kf::damp1, nullptr, "%.2f"},
            {ui_->lineEdit_c, &kf::c, nullptr, "%.2f"},
            {ui_->lineEdit_g, &kf::g, nullptr, "%.2f"},
        },
        ui_->refresh);
}

YTKalmanParametersWidget::~YTKalmanParametersWidget() = default;

YTKalmanParametersPanel::YTKalmanParametersPanel(QWidget* parent)
    : QWidget(parent)
    , widget_(putInContainer<YTKalmanParametersWidget>(this))
{}
