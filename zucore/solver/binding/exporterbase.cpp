#include "zucore/solver/binding/exporterbase.h"

#include "external/kvlib/include/kvlib.h"
#include "zucore/solver/actor.h"

namespace zucore::solver {

namespace exporterbase_impl {
int indexOf(BaseActor* actor) { return actor ? actor->avatarIndex() : -1; }
const char* orEmpty(const char* text) { return text ? text : ""; }
}  // namespace exporterbase_impl

using exporterbase_impl::indexOf;
using exporterbase_impl::orEmpty;

ExporterBase::~ExporterBase() = default;

const char* ExporterBase::exportBvhData(BaseActor* actor) { return orEmpty(KVExportBvhData(indexOf(actor))); }
const char* ExporterBase::exportCalculationData(BaseActor* actor) {
    return orEmpty(KVExportCalculationData(indexOf(actor)));
}
const char* ExporterBase::exportRawData() { return orEmpty(KVExportRawData()); }
void ExporterBase::stopExportBvhData(BaseActor* actor) { KVStopExportBvhData(indexOf(actor)); }
void ExporterBase::stopExportCalculationData(BaseActor* actor) { KVStopExportCalculationData(indexOf(actor)); }
void ExporterBase::stopExportRawData() { KVStopExportRawData(); }

std::string ExporterBase::lastErrorMessage() { return orEmpty(KVGetLastErrorMessage()); }

}  // namespace zucore::solver
