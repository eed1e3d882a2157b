/*
 * Ties the form's line edits to fields of the Kalman record through a table handed to
 * KalmanFieldsWidget, whose start does the rest; the panel class puts the widget in a container
 * for the dock.
 */
#include "app/actorsetup/ytkalmancontactwidget.h"

#include "app/actorsetup/kalmanfields.h"
#include "app/actorsetup/panelcontainer.h"
#include "ui_ytkalmancontactwidget.h"

namespace kf = kalmanfields;

YTKalmanContactWidget::YTKalmanContactWidget(QWidget* parent)
    : KalmanFieldsWidget(parent)
    , ui_(new Ui::YTKalmanContactWidget)
{
    ui_->setupUi(this);
    // A row names the edit, a field accessor and the printf format. The accessor sits in the
    // second or the third slot and the other is null: stick alone uses the third, with %d, the
    // rest show two decimals. The edits exist once setupUi has run, so start must follow it.
    start(
        {
            {ui_->lineEdit_stick, nullptr, &kf::stick, "%d"},
            {ui_->lineEdit_tcrrr, &kf::tcrrr, nullptr, "%.2f"},
            {ui_->lineEdit_tol1, &kf::tol1, nullptr, "%.2f"},
            {ui_->lineEdit_tol2, &kf::tol2, nullptr, "%.2f"},
            {ui_->lineEdit_tol3, &kf::tol3, nullptr, "%.2f"},
            {ui_->lineEdit_atol, &kf::atol, nullptr, "%.2f"},
            {ui_->lineEdit_vtol, &kf::vtol, nullptr, "%.2f"},
            {ui_->lineEdit_KBodyX, &kf::KBodyX, nullptr, "%.2f"},
            {ui_->lineEdit_kBodyV, &kf::kBodyV, nullptr, "%.2f"},
            {ui_->lineEdit_kFeetX, &kf::kFeetX, nullptr, "%.2f"},
            {ui_->lineEdit_kFeetV, &kf::kFeetV, nullptr, "%.2f"},
            {ui_->lineEdit_kFeetZ, &kf::kFeetZ, nullptr, "%.2f"},
        },
        ui_->refresh);
}

YTKalmanContactWidget::~YTKalmanContactWidget() = default;

YTKalmanContactPanel::YTKalmanContactPanel(QWidget* parent)
    : QWidget(parent)
    , widget_(putInContainer<YTKalmanContactWidget>(this))
{}
