#include "zucore/solver/rawdataexport.h"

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

}  // namespace zucore::solver
