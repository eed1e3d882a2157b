/*
 * Lets the user choose rotation order, displacement and T-pose frames for the processed BVH
 * export. showFor builds the form on its first call and loads the first two from the solver's
 * output settings, not from the exporter. apply stores all three in the exporter and leaves the
 * solver untouched.
 */
#include "app/export/custombvhconfigwidget.h"

#include <QComboBox>
#include <QCoreApplication>

#include "app/export/bvhconfigwidget.h"
#include "app/export/custombvhexporter.h"
#include "ui_custombvhexportconfig.h"
#include "zucore/solver/outputsettings.h"

CustomBvhConfigWidget::CustomBvhConfigWidget(QWidget* parent)
    : BaseConfigWidget(parent)
    , ui_(new Ui::CustomBvhExportConfig)
{}

CustomBvhConfigWidget::~CustomBvhConfigWidget() = default;

void CustomBvhConfigWidget::setExporter(zucore::solver::BaseExporter* exporter)
{
    exporter_ = dynamic_cast<CustomBvhExporter*>(exporter);
}

void CustomBvhConfigWidget::fillTposeItems()
{
    // The row index is itself the mode passed to setTPoseMode, 0 for "None" to 3 for "Head And
    // Tail", so the order of these items must stay.
    QComboBox* c = ui_->TPosPosition;
    c->clear();
    c->addItem(QCoreApplication::translate("CustomBvhExportConfig", "None"));
    c->addItem(QCoreApplication::translate("CustomBvhExportConfig", "Head Frame"));
    c->addItem(QCoreApplication::translate("CustomBvhExportConfig", "Tail Frame"));
    c->addItem(QCoreApplication::translate("CustomBvhExportConfig", "Head And Tail"));
}

bool CustomBvhConfigWidget::showFor(const QString&)
{
    if (!built_) {
        ui_->setupUi(this);
        BvhConfigWidget::fillRotations(ui_->mRotation);
        built_ = true;
    } else {
        ui_->retranslateUi(this);
    }
    fillTposeItems();
    const zucore::solver::OutputSettings& s = zucore::solver::OutputSettings::instance();
    BvhConfigWidget::selectCode(ui_->mRotation, s.rotationOrder());
    ui_->mDisplacementCheck->setChecked(s.displacement());
    return true;
}

bool CustomBvhConfigWidget::apply()
{
    // Without a matching exporter or a built form there is nothing to apply, which counts as
    // success.
    if (!exporter_ || !built_)
        return true;
    exporter_->setBvhDataFormat(ui_->mDisplacementCheck->isChecked(), ui_->mRotation->currentData().toInt());
    // currentIndex is -1 when no row is selected; that becomes 0, no T-pose frame.
    exporter_->setTPoseMode(ui_->TPosPosition->currentIndex() < 0 ? 0 : ui_->TPosPosition->currentIndex());
    return true;
}

void CustomBvhConfigWidget::retranslate()
{
    if (!built_)
        return;
    ui_->retranslateUi(this);
    fillTposeItems();
}
