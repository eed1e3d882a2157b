#pragma once
// The export-settings manager: one options page and one exporter per export type, the run
// of the current type, and its progress handed to the GUI thread as a queued signal.
#include <QObject>
#include <QString>
#include <QStringList>
#include <atomic>
#include <map>

#include "app/export/baseconfigwidget.h"
#include "app/export/exportoutcome.h"
#include "zucore/solver/baseexporter.h"

class ConfigWidgetMgr : public QObject, public zucore::solver::BaseExporter::IDelegate
{
    Q_OBJECT
public:
    using BaseConfigWidget = ::BaseConfigWidget;
    using Targets = zucore::solver::BaseExporter::Targets;

    // The one manager: made on first use, deleted by releaseInstance.
    static ConfigWidgetMgr* instance();
    static void releaseInstance();

    // False when `type` is registered already. The manager owns page and exporter (an object
    // registered under several names is deleted once). A `refusal` marks a type that cannot be
    // produced here: the dialog shows it instead of starting.
    bool addExporter(const QString& type, BaseConfigWidget* page, zucore::solver::BaseExporter* exporter,
        const QString& refusal = QString());
    // The registered types: those of the dialog's fixed order in that order, then any other in
    // the order of registration.
    QStringList types() const;
    // Hides the current page; `type`'s page and exporter (null for an unknown type) become
    // current, and the page gets the exporter and is shown for the type.
    BaseConfigWidget* pageFor(const QString& type);
    BaseConfigWidget* currentPage() const { return current_; }
    zucore::solver::BaseExporter* currentExporter() const { return currentExporter_; }
    zucore::solver::BaseExporter* exporterFor(const QString& type) const;
    QString refusalFor(const QString& type) const;

    // Applies the current page (the biped type without displacement) and starts its exporter
    // over first..last. False when the exporter could not start (nothing runs then).
    bool startExport(const Targets& targets, const QString& type, int first, int last);
    // Cancels a running export. True when the run is over on return; false while its files
    // are being finished after the replay: the finish stops after the file in hand, and the
    // run ends as usual (results, then 1.0) with the exporter's results of a cancelled run.
    bool cancelExport();
    bool isRunning() const { return running_.load(); }

    // Thread that reports the run's progress. Fractions below 1 are passed on only when they
    // grow; the first fraction of 1 or more finishes the exporter's run, passes its outcomes
    // and then 1.0 on, and resets the filter.
    void exportProgress(zucore::solver::BaseExporter* exporter, double fraction) override;

signals:
    void SigToNoitifyProcess(double fraction);
    // Emitted once per run, just before its last SigToNoitifyProcess.
    void SigToNoitifyResults(ExportOutcomes outcomes);

private:
    ConfigWidgetMgr();
    ~ConfigWidgetMgr() override;

    std::map<QString, BaseConfigWidget*> pages_;
    std::map<QString, zucore::solver::BaseExporter*> exporters_;
    std::map<QString, QString> refusals_;
    QStringList registered_;
    BaseConfigWidget* current_ = nullptr;
    zucore::solver::BaseExporter* currentExporter_ = nullptr;
    std::atomic<bool> running_{false};
    std::atomic<bool> completed_{false};
    std::atomic<double> lastFraction_{-1.0};
};
