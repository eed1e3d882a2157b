#pragma once
// Options page of "Processed BVH(*.bvh)": rotation order, displacement and the T-pose frames.
#include <memory>

#include "app/export/baseconfigwidget.h"

namespace Ui {
class CustomBvhExportConfig;
}
class CustomBvhExporter;

class CustomBvhConfigWidget : public BaseConfigWidget
{
    Q_OBJECT
public:
    explicit CustomBvhConfigWidget(QWidget* parent = nullptr);
    ~CustomBvhConfigWidget() override;

    bool apply() override;
    // Shows the solver's current rotation order and displacement; the T-pose choice is back
    // at "None".
    bool showFor(const QString& type) override;
    void setExporter(zucore::solver::BaseExporter* exporter) override;
    void retranslate() override;

    Ui::CustomBvhExportConfig* form() const { return ui_.get(); }

private:
    void fillTposeItems();

    std::unique_ptr<Ui::CustomBvhExportConfig> ui_;
    bool built_ = false;
    CustomBvhExporter* exporter_ = nullptr;
};
