/*
 * Shows and applies the three data-type choices of the calc export, each combo item carrying a
 * numeric code as its data. showFor builds the form once, refills the combos and selects what the
 * exporter holds; apply hands the chosen codes back. setExporter has to come before showFor for
 * the exporter's values to appear.
 */
#include "app/export/calcconfigwidget.h"

#include <QComboBox>
#include <QCoreApplication>

#include "app/export/bvhconfigwidget.h"
#include "ui_calcconfigwidget.h"
#include "zucore/solver/baseexporter.h"

namespace {

struct Item {
    const char* text;
    int code;
};

// Row order differs from code order: row 3, "BVH local", carries 4 and row 4 carries 3, so
// selections go by code and not by index.
const Item kQuaternion[] = {{QT_TRANSLATE_NOOP("CalcConfigWidget", "Sensor global"), 0},
    {QT_TRANSLATE_NOOP("CalcConfigWidget", "Bone global"), 1}, {QT_TRANSLATE_NOOP("CalcConfigWidget", "Bone local"), 2},
    {QT_TRANSLATE_NOOP("CalcConfigWidget", "BVH local"), 4}, {QT_TRANSLATE_NOOP("CalcConfigWidget", "BVH global"), 3}};
const Item kSensorFrames[] = {{QT_TRANSLATE_NOOP("CalcConfigWidget", "Sensor local"), 0},
    {QT_TRANSLATE_NOOP("CalcConfigWidget", "Sensor global"), 1}};

template <size_t N> void refill(QComboBox* combo, const Item (&items)[N])
{
    // Taken before clear() drops it; a combo still empty gives an invalid value, and then nothing
    // is restored.
    const QVariant kept = combo->currentData();
    combo->clear();
    for (const Item& i : items)
        combo->addItem(QCoreApplication::translate("CalcConfigWidget", i.text), i.code);
    if (kept.isValid())
        BvhConfigWidget::selectCode(combo, kept.toInt());
}

}  // namespace

CalcConfigWidget::CalcConfigWidget(QWidget* parent)
    : BaseConfigWidget(parent)
    , ui_(new Ui::CalcConfigWidget)
{}

CalcConfigWidget::~CalcConfigWidget() = default;

void CalcConfigWidget::setExporter(zucore::solver::BaseExporter* exporter)
{
    // Null for any other exporter type, which makes apply do nothing.
    exporter_ = dynamic_cast<zucore::solver::CalcExporter*>(exporter);
}

void CalcConfigWidget::fillItems()
{
    refill(ui_->mCalcQuaternion, kQuaternion);
    refill(ui_->mCalcAcc, kSensorFrames);
    refill(ui_->mGyro, kSensorFrames);
}

bool CalcConfigWidget::showFor(const QString&)
{
    if (!built_) {
        ui_->setupUi(this);
        built_ = true;
    } else {
        ui_->retranslateUi(this);
    }
    fillItems();
    // The exporter's values override the codes that refill kept.
    if (exporter_) {
        const zucore::solver::CalcExporter::DataTypes t = exporter_->dataTypes();
        BvhConfigWidget::selectCode(ui_->mCalcQuaternion, t.quaternion);
        BvhConfigWidget::selectCode(ui_->mCalcAcc, t.acceleration);
        BvhConfigWidget::selectCode(ui_->mGyro, t.gyro);
    }
    return true;
}

bool CalcConfigWidget::apply()
{
    if (!exporter_ || !built_)
        return true;
    exporter_->setDataTypes(ui_->mCalcQuaternion->currentData().toInt(), ui_->mCalcAcc->currentData().toInt(),
        ui_->mGyro->currentData().toInt());
    return true;
}

void CalcConfigWidget::retranslate()
{
    // The form's widgets exist only after setupUi.
    if (!built_)
        return;
    ui_->retranslateUi(this);
    fillItems();
}
