/*
 * Starts and stops the solver library's raw recording and passes its write failures on. Start and
 * stop each build a short-lived exporter of their own, so no exporter object is kept between the
 * calls. The failure handler sits behind a mutex, and failureNotice looks it up when a write
 * fails.
 */
#include "zucore/solver/rawdataexport.h"

#include <mutex>
#include <utility>

#include "zucore/solver/internal/originexporter.h"

namespace zucore::solver {

std::string startRawDataExport(std::string* solverError) {
    std::string path;
    {
        internal::OriginExporter exporter;
        path = exporter.exportRawData();
    }
    if (solverError) {
        solverError->clear();
        if (path.empty()) {
            *solverError = ExporterBase::lastErrorMessage();
            if (solverError->empty()) *solverError = "the solver started no recording file";
        }
    }
    return path;
}

void stopRawDataExport() {
    internal::OriginExporter exporter;
    exporter.stopExportRawData();
}

bool rawExportFault(RawExportFault* fault)
{
    return ExporterBase::rawExportFault(fault);
}

namespace {

std::mutex g_failureMutex;
std::function<void()> g_onFailure;

void failureNotice(void*)
{
    std::function<void()> onFailure;
    {
        std::lock_guard<std::mutex> lk(g_failureMutex);
        // The copy keeps the function alive if g_onFailure is replaced during the call, and the
        // mutex is not held while it runs.
        onFailure = g_onFailure;
    }
    if (onFailure)
        onFailure();
}

}  // namespace

void setRawExportFailureHandler(std::function<void()> onFailure)
{
    // Read before the move below, which leaves onFailure in an unspecified state.
    const bool on = static_cast<bool>(onFailure);
    {
        std::lock_guard<std::mutex> lk(g_failureMutex);
        g_onFailure = std::move(onFailure);
    }
    ExporterBase::setRawExportFailureCallback(on ? &failureNotice : nullptr, nullptr);
}

}  // namespace zucore::solver
