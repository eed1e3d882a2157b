/*
 * Forwards to the base class methods of the same names; the ExporterBase:: prefix is required,
 * since without it each method would call itself without end.
 */
#include "zucore/solver/internal/originexporter.h"

namespace zucore::solver::internal {

std::string OriginExporter::exportBvhData(BaseActor* actor) { return ExporterBase::exportBvhData(actor); }
std::string OriginExporter::exportCalculationData(BaseActor* actor) {
    return ExporterBase::exportCalculationData(actor);
}
std::string OriginExporter::exportRawData() { return ExporterBase::exportRawData(); }
void OriginExporter::stopExportBvhData(BaseActor* actor) { ExporterBase::stopExportBvhData(actor); }
void OriginExporter::stopExportCalculationData(BaseActor* actor) { ExporterBase::stopExportCalculationData(actor); }
void OriginExporter::stopExportRawData() { ExporterBase::stopExportRawData(); }

}  // namespace zucore::solver::internal
