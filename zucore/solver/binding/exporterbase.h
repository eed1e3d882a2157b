#pragma once
// Binding of the solver library's file exports: per-avatar BVH and calculation files and
// the raw recording. Each start answers the path of the file the library writes.
#include <string>

namespace zucore::solver {

class BaseActor;
struct RawExportFault;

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

    // The fault of the raw recording running, else of the last one stopped; false when
    // every write succeeded.
    static bool rawExportFault(RawExportFault* fault);
    // The fault of a stopped BVH or calculation export by the path its start answered: true,
    // with the system's text for the failed write in `reason`, when that file is cut short.
    static bool exportFault(const std::string& path, std::string* reason);
    // The library's notice of a failed write of the raw recording (on its writer thread).
    static void setRawExportFailureCallback(void (*notice)(void*), void* user);

    ExporterBase(const ExporterBase&) = delete;
    ExporterBase& operator=(const ExporterBase&) = delete;
};

}  // namespace zucore::solver
