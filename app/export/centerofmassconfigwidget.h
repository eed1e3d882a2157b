#pragma once
// Options page of "Center of mass (*.txt)": the type has no options.
#include "app/export/baseconfigwidget.h"

class CenterOfMassConfigWidget : public BaseConfigWidget
{
    Q_OBJECT
public:
    explicit CenterOfMassConfigWidget(QWidget* parent = nullptr)
        : BaseConfigWidget(parent)
    {}
    bool apply() override { return true; }
    bool showFor(const QString&) override { return true; }
    void setExporter(zucore::solver::BaseExporter*) override {}
    void retranslate() override {}
};
