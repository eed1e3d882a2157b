/*
 * Keeps the options page and exporter of each export type and carries one run from settings to
 * results. pageFor makes a type current, startExport applies that page and starts its exporter
 * with this object as delegate, and the exporter reports back through exportProgress. The first
 * fraction of 1 or more finishes the run and emits the results. The atomics carry the run's state
 * between the thread that reports and the one that starts or cancels.
 */
#include "app/export/configwidgetmgr.h"

#include <QFile>
#include <set>

#include "app/export/bvhconfigwidget.h"
#include "app/export/exportscratch.h"
#include "app/export/exporttypes.h"

namespace {
ConfigWidgetMgr* g_manager = nullptr;
}  // namespace

ConfigWidgetMgr* ConfigWidgetMgr::instance()
{
    if (!g_manager)
        g_manager = new ConfigWidgetMgr;
    return g_manager;
}

void ConfigWidgetMgr::releaseInstance()
{
    delete g_manager;
    // Lets a later instance() build a new manager instead of returning the deleted one.
    g_manager = nullptr;
}

ConfigWidgetMgr::ConfigWidgetMgr()
{
    // Queued signal delivery copies arguments by their registered type, so both names must be
    // known before the first signal.
    qRegisterMetaType<ExportOutcome>("ExportOutcome");
    qRegisterMetaType<ExportOutcomes>("ExportOutcomes");
    exportscratch::install();
}

ConfigWidgetMgr::~ConfigWidgetMgr()
{
    // Exporters first: a running one is cancelled while its pages still stand.
    std::set<zucore::solver::BaseExporter*> exporters;
    // Several types may share one exporter; the set reduces them to distinct pointers, so each is
    // deleted once.
    for (const auto& e : exporters_)
        exporters.insert(e.second);
    for (zucore::solver::BaseExporter* e : exporters)
        delete e;
    std::set<BaseConfigWidget*> pages;
    for (const auto& p : pages_)
        if (p.second)
            pages.insert(p.second);
    for (BaseConfigWidget* p : pages)
        delete p;
}

bool ConfigWidgetMgr::addExporter(
    const QString& type, BaseConfigWidget* page, zucore::solver::BaseExporter* exporter, const QString& refusal)
{
    if (pages_.count(type) || exporters_.count(type))
        return false;
    pages_[type] = page;
    exporters_[type] = exporter;
    if (!refusal.isEmpty())
        refusals_[type] = refusal;
    registered_.append(type);
    if (page)
        page->hide();
    return true;
}

QStringList ConfigWidgetMgr::types() const
{
    QStringList out;
    for (const QString& t : exporttypes::order())
        if (registered_.contains(t))
            out.append(t);
    for (const QString& t : registered_)
        if (!out.contains(t))
            out.append(t);
    return out;
}

ConfigWidgetMgr::BaseConfigWidget* ConfigWidgetMgr::pageFor(const QString& type)
{
    if (current_)
        current_->hide();
    const auto p = pages_.find(type);
    // An unknown type leaves page and exporter null, and startExport then returns false.
    current_ = p == pages_.end() ? nullptr : p->second;
    currentExporter_ = exporterFor(type);
    if (current_) {
        // The exporter goes in first because a page may read its current settings in showFor.
        current_->setExporter(currentExporter_);
        current_->showFor(type);
    }
    return current_;
}

zucore::solver::BaseExporter* ConfigWidgetMgr::exporterFor(const QString& type) const
{
    const auto e = exporters_.find(type);
    return e == exporters_.end() ? nullptr : e->second;
}

QString ConfigWidgetMgr::refusalFor(const QString& type) const
{
    const auto r = refusals_.find(type);
    return r == refusals_.end() ? QString() : r->second;
}

bool ConfigWidgetMgr::startExport(const Targets& targets, const QString& type, int first, int last)
{
    running_.store(false);
    if (current_) {
        auto* bvhPage = qobject_cast<BvhConfigWidget*>(current_);
        // Only the biped type on a BVH page takes this path; the same page under another type is
        // applied in full.
        if (type == QLatin1String(exporttypes::kBipedBvh) && bvhPage)
            bvhPage->applyWithoutDisplacement();
        else
            current_->apply();
    }
    if (!currentExporter_)
        return false;
    // Reset before the exporter starts, as progress may arrive from then on. -1 lets a first
    // fraction of 0 through.
    lastFraction_.store(-1.0);
    completed_.store(false);
    running_.store(true);
    // What the last run left is dealt with; this run notes its own files as it makes them.
    exportscratch::beginRun();
    if (!currentExporter_->startExport(targets, this, first, last)) {
        // Nothing runs after a refused start, so the flag is taken back and files noted so far are
        // swept.
        running_.store(false);
        exportscratch::sweep();
        return false;
    }
    return true;
}

bool ConfigWidgetMgr::cancelExport()
{
    lastFraction_.store(-1.0);
    if (!currentExporter_ || !running_.load())
        return true;
    if (!currentExporter_->cancelExport())
        return false;  // being finished: it ends through exportProgress
    running_.store(false);
    return true;
}

void ConfigWidgetMgr::exportProgress(zucore::solver::BaseExporter* exporter, double fraction)
{
    if (fraction >= 1.0) {
        // The exchange lets one caller through, so a repeated 1.0 neither finishes the run nor
        // emits results again.
        if (completed_.exchange(true))
            return;
        // Has to precede results(), which is read below for the outcomes.
        if (exporter)
            exporter->finishExport();
        running_.store(false);
        lastFraction_.store(-1.0);
        ExportOutcomes outcomes;
        if (exporter)
            for (const auto& r : exporter->results()) {
                ExportOutcome o;
                o.file = QFile::decodeName(QByteArray::fromStdString(r.destination));
                o.delivered = r.delivered;
                o.reason = QString::fromStdString(r.reason);
                outcomes.append(o);
            }
        emit SigToNoitifyResults(outcomes);
        emit SigToNoitifyProcess(1.0);
        return;
    }
    // Passes on growth only: 0.2, 0.5, 0.4, 0.6 is emitted as 0.2, 0.5, 0.6.
    if (fraction > lastFraction_.load()) {
        lastFraction_.store(fraction);
        emit SigToNoitifyProcess(fraction);
    }
}
