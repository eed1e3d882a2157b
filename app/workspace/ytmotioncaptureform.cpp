#include "app/workspace/ytmotioncaptureform.h"

#include "app/shell/widgets/qtoolbarex.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

YTMotionCaptureForm::YTMotionCaptureForm(QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    toolBarRow_ = new QHBoxLayout;
    toolBarRow_->setContentsMargins(0, 0, 0, 0);
    toolBarRow_->setSpacing(0);
    toolBar_ = new QToolBarEx(tr("&Motion Capture Toolbar"), this);
    toolBar_->setObjectName(QStringLiteral("MotionCaptureToolBar"));
    toolBarRow_->addWidget(toolBar_);
    toolBarRow_->addStretch(1);
    outer->addLayout(toolBarRow_);
    central_ = new QVBoxLayout;
    central_->setContentsMargins(0, 0, 0, 0);
    outer->addLayout(central_, 1);
}

YTMotionCaptureForm::~YTMotionCaptureForm() = default;

QToolBar* YTMotionCaptureForm::captureToolBar() const
{
    return toolBar_;
}

void YTMotionCaptureForm::insertToolBar(QToolBar* bar)
{
    if (!bar) return;
    bar->setParent(this);
    toolBarRow_->insertWidget(0, bar);
    moduleToolBar_ = bar;
}

void YTMotionCaptureForm::insertCentralWidget(QWidget* widget)
{
    if (!widget) return;
    central_->addWidget(widget, 1);
}

bool YTMotionCaptureForm::BeginRecord(const QString& /*path*/)
{
    return false;
}

void YTMotionCaptureForm::EndRecord()
{
}

void YTMotionCaptureForm::onNewEquipment(zucore::EquipmentExt* /*equipment*/)
{
}

void YTMotionCaptureForm::onEquipmentLost(zucore::EquipmentExt* /*equipment*/)
{
}
