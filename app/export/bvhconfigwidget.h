#pragma once
// Options page of the BVH-based types (the solver's BVH, the biped BVH and the FBX types,
// one object for all): rotation order and, for "Biovision BVH(*.bvh)" only, displacement.
#include <memory>

#include "app/export/baseconfigwidget.h"

namespace Ui {
class BvhExportConfig;
}
namespace zucore::solver {
class BvhExporter;
}

// A BVH output format: displacement and rotation order (0 "XZY", 1 "YXZ", 2 "XYZ", 3 "YZX",
// 4 "ZXY", 5 "ZYX").
struct BvhFormat {
    bool displacement = false;
    int rotationOrder = 1;
};

class BvhConfigWidget : public BaseConfigWidget
{
    Q_OBJECT
public:
    explicit BvhConfigWidget(QWidget* parent = nullptr);
    ~BvhConfigWidget() override;

    bool apply() override;
    bool showFor(const QString& type) override;
    void setExporter(zucore::solver::BaseExporter* exporter) override;
    void retranslate() override;
    // Writes the rotation order with displacement off.
    void applyWithoutDisplacement();

    const BvhFormat& format() const { return format_; }
    Ui::BvhExportConfig* form() const { return ui_.get(); }

    // Fills a rotation combo with the six orders, each item's data its code.
    static void fillRotations(class QComboBox* combo);
    static void selectCode(class QComboBox* combo, int code);

private:
    std::unique_ptr<Ui::BvhExportConfig> ui_;
    bool built_ = false;
    zucore::solver::BvhExporter* exporter_ = nullptr;
    BvhFormat format_;
};
