/*
 * Holds one BVH format, edited through a form that is built on the first showFor() and passed to
 * the BVH exporter attached at the time. setExporter() loads the exporter's values into the
 * format, showFor() copies the format to the controls, and apply() reads the controls back and
 * writes both values to the exporter. Until the form is built, apply() passes on the stored format
 * unchanged.
 */
#include "app/export/bvhconfigwidget.h"

#include <QComboBox>

#include "app/export/exporttypes.h"
#include "ui_bvhexportconfig.h"
#include "zucore/solver/baseexporter.h"
#include "zucore/solver/outputsettings.h"

BvhConfigWidget::BvhConfigWidget(QWidget* parent)
    : BaseConfigWidget(parent)
    , ui_(new Ui::BvhExportConfig)
{}

BvhConfigWidget::~BvhConfigWidget() = default;

void BvhConfigWidget::fillRotations(QComboBox* combo)
{
    combo->clear();
    for (int code = 0; code < 6; ++code)
        combo->addItem(QString::fromLatin1(zucore::solver::OutputSettings::rotationOrderName(code)), code);
}

void BvhConfigWidget::selectCode(QComboBox* combo, int code)
{
    // A code that no item carries gives -1, which leaves the current choice alone.
    const int at = combo->findData(code);
    if (at >= 0)
        combo->setCurrentIndex(at);
}

void BvhConfigWidget::setExporter(zucore::solver::BaseExporter* exporter)
{
    // Null for an exporter of another kind: format_ then keeps its last values and apply() has
    // nothing to write to.
    exporter_ = dynamic_cast<zucore::solver::BvhExporter*>(exporter);
    if (exporter_) {
        format_.displacement = exporter_->displacement();
        format_.rotationOrder = exporter_->rotationOrder();
    }
}

bool BvhConfigWidget::showFor(const QString& type)
{
    if (!built_) {
        ui_->setupUi(this);
        fillRotations(ui_->mRotation);
        built_ = true;
    } else {
        ui_->retranslateUi(this);
    }
    selectCode(ui_->mRotation, format_.rotationOrder);
    ui_->mDisplacementCheck->setVisible(type == QLatin1String(exporttypes::kBiovisionBvh));
    // Set even while hidden, since apply() reads the box either way.
    ui_->mDisplacementCheck->setChecked(format_.displacement);
    return true;
}

bool BvhConfigWidget::apply()
{
    if (built_) {
        format_.displacement = ui_->mDisplacementCheck->isChecked();
        format_.rotationOrder = ui_->mRotation->currentData().toInt();
    }
    if (exporter_)
        exporter_->setBvhDataFormat(format_.displacement, format_.rotationOrder);
    return true;
}

void BvhConfigWidget::applyWithoutDisplacement()
{
    if (built_)
        format_.rotationOrder = ui_->mRotation->currentData().toInt();
    format_.displacement = false;
    if (exporter_)
        exporter_->setBvhDataFormat(false, format_.rotationOrder);
}

void BvhConfigWidget::retranslate()
{
    if (built_)
        ui_->retranslateUi(this);
}
