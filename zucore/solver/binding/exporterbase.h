#pragma once
// Binding of the solver library's file exports: per-avatar BVH and calculation files and
// the raw recording. Each start answers the path of the file the library writes.
#include <string>

namespace zucore::solver {

class BaseActor;

class ExporterBase {
public:
    ExporterBase() = default;
    virtual ~ExporterBase();

    // The library's answer text ("" when it started no file); valid until the next call of
    // the same kind on this thread.
    const char* exportBvhData(BaseActor* actor);
    const char* exportCalculationData(BaseActor* actor);
    const char* exportRawData();
    void stopExportBvhData(BaseActor* actor);
    void stopExportCalculationData(BaseActor* actor);
    void stopExportRawData();

    // The library's text for its last failure ("" when it has none).
    static std::string lastErrorMessage();

    ExporterBase(const ExporterBase&) = delete;
    ExporterBase& operator=(const ExporterBase&) = delete;
};

}  // namespace zucore::solver
