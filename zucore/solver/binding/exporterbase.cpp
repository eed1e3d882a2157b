/*
 * Starts and stops the library's file exports and reports how they failed. Per-avatar calls
 * translate the actor to its index, while the raw recording takes none. Text answers pass through
 * orEmpty, and fault records are copied into the caller's types, so no library structure leaves
 * this layer.
 */
#include "zucore/solver/binding/exporterbase.h"

#include <cstring>
#include <string>

#include "external/kvlib/include/kvlib.h"
#include "zucore/solver/actor.h"
#include "zucore/solver/rawdataexport.h"

namespace zucore::solver {

namespace exporterbase_impl {
// A null actor goes as -1, which is not the index of a first avatar.
int indexOf(BaseActor* actor) { return actor ? actor->avatarIndex() : -1; }
// Keeps null from callers and from the std::string built in lastErrorMessage, which may not be
// constructed from null.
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

bool ExporterBase::rawExportFault(RawExportFault* fault)
{
    KVRawExportFault f{};
    if (!KVGetRawExportFault(&f))
        return false;
    // A null `fault` is allowed for callers that only want the yes or no.
    if (fault) {
        fault->error = f.error;
        // The length is bounded by the array, so a reason that fills it without a terminator is
        // not read past its end.
        fault->reason.assign(f.reason, strnlen(f.reason, sizeof f.reason));
        fault->closed = f.closed != 0;
        fault->frames = f.frames;
        fault->frequency = f.frequency;
        fault->bytes = f.bytes;
    }
    return true;
}

bool ExporterBase::exportFault(const std::string& path, std::string* reason)
{
    KVExportFault f{};
    // An empty path is what a start answers when it wrote no file, so it has no fault to look up.
    if (path.empty() || !KVGetExportFault(path.c_str(), &f))
        return false;
    if (reason)
        reason->assign(f.reason, strnlen(f.reason, sizeof f.reason));
    return true;
}

void ExporterBase::setRawExportFailureCallback(void (*notice)(void*), void* user)
{
    KVRegisterRawExportFailureHandle(notice, user);
}

}  // namespace zucore::solver
