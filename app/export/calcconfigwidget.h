#pragma once
// Options page of "Calculation Files (*.calc)": the quaternion, acceleration and angular
// velocity types of the solver's calculation data.
#include <memory>

#include "app/export/baseconfigwidget.h"

namespace Ui {
class CalcConfigWidget;
}
namespace zucore::solver {
class CalcExporter;
}
class QComboBox;

class CalcConfigWidget : public BaseConfigWidget
{
    Q_OBJECT
public:
    explicit CalcConfigWidget(QWidget* parent = nullptr);
    ~CalcConfigWidget() override;

    bool apply() override;
    bool showFor(const QString& type) override;
    void setExporter(zucore::solver::BaseExporter* exporter) override;
    // Texts again; each combo keeps the item of its code.
    void retranslate() override;

    Ui::CalcConfigWidget* form() const { return ui_.get(); }

private:
    void fillItems();

    std::unique_ptr<Ui::CalcConfigWidget> ui_;
    bool built_ = false;
    zucore::solver::CalcExporter* exporter_ = nullptr;
};
