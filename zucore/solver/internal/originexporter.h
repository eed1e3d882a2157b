#pragma once
// Starts and stops the solver library's own file exports and copies its answers.
#include <string>

#include "zucore/solver/binding/exporterbase.h"

namespace zucore::solver::internal {

class OriginExporter : public ExporterBase {
public:
    // The path of the file the library now writes for the actor's avatar ("" for none).
    std::string exportBvhData(BaseActor* actor);
    std::string exportCalculationData(BaseActor* actor);
    // The raw recording of all avatars.
    std::string exportRawData();
    void stopExportBvhData(BaseActor* actor);
    void stopExportCalculationData(BaseActor* actor);
    void stopExportRawData();
};

}  // namespace zucore::solver::internal
