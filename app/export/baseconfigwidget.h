#pragma once
// An export type's options page: shown in the export dialog for its type, written into its
// exporter when a run starts.
#include <QString>
#include <QWidget>

namespace zucore::solver {
class BaseExporter;
}

class BaseConfigWidget : public QWidget
{
    Q_OBJECT
public:
    explicit BaseConfigWidget(QWidget* parent = nullptr)
        : QWidget(parent)
    {}
    // Writes the page's options into its exporter.
    virtual bool apply() = 0;
    // Builds the form on first use (later: translates it again) and shows the exporter's
    // options for `type`.
    virtual bool showFor(const QString& type) = 0;
    // The exporter whose options the page edits.
    virtual void setExporter(zucore::solver::BaseExporter* exporter) = 0;
    virtual void retranslate() = 0;
};
