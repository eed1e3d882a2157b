/*
 * Drives the library's player for raw recordings and passes its playing progress to the object.
 * The constructor registers the progress callback; open then loads a file, and the play calls
 * forward to the library, which holds the position and speed. Only the result of the last open is
 * kept here.
 */
#include "zucore/solver/binding/playcontrollerbase.h"

#include <cstring>
#include <string>

#include "external/kvlib/include/kvlib.h"
#include "zucore/solver/binding/callbacks.h"

namespace zucore::solver {

void binding::rawDataPlayingProgressCallback(void* user, int frame, int total) {
    if (user) static_cast<RawPlayControllerBase*>(user)->progress(frame, total);
}

RawPlayControllerBase::RawPlayControllerBase() { registerProgressCallback(); }

// Apart from the constructor so that it can run again: a library started anew needs this object's
// registration once more.
void RawPlayControllerBase::registerProgressCallback() {
    KVRegisterRawDataPlayingProgressHandle(&binding::rawDataPlayingProgressCallback, this);
}

// The player lives to process end; the registration stays until the library is released.
RawPlayControllerBase::~RawPlayControllerBase() = default;

bool RawPlayControllerBase::open(const std::string& path) {
    // Kept on failure as well, so lastOpenResult() is 0 after a failed open; close() does not
    // reset it.
    openResult_ = KVOpenRawDataFile(path.c_str());
    return openResult_ != 0;
}

std::string RawPlayControllerBase::refusedParts() const
{
    const char* text = KVGetRawFileWarnings();
    return text ? std::string(text) : std::string();
}

bool RawPlayControllerBase::changedOnDisk() const
{
    const char* text = KVGetRawFileWarnings();
    // Recognised by this exact phrase in the library's warning text, so a change of wording there
    // would make the answer false.
    return text && std::strstr(text, "the file changed while it was open") != nullptr;
}

void RawPlayControllerBase::stopWalks()
{
    // The switch takes no player and stays on until resumeWalks sends 0.
    KVStopRawFileWalks(1);
}

void RawPlayControllerBase::resumeWalks()
{
    KVStopRawFileWalks(0);
}

void RawPlayControllerBase::start() { KVRawDataPlayStart(); }
void RawPlayControllerBase::pause() { KVRawDataPlayPause(); }
void RawPlayControllerBase::stop() { KVRawDataPlayStop(); }
void RawPlayControllerBase::setReverse(bool reverse) { KVRawDataEnableReversePlay(reverse ? 1 : 0); }
int RawPlayControllerBase::totalFrames() { return KVRawDataPlayGetTotalFrames(); }
int RawPlayControllerBase::position() { return KVRawDataPlayGetPlayingPosition(); }
void RawPlayControllerBase::setPosition(int frame) { KVRawDataPlaySetPlayingPosition(frame); }
void RawPlayControllerBase::next() { KVRawDataPlaySetToNext(); }
void RawPlayControllerBase::prev() { KVRawDataPlaySetToPrev(); }
void RawPlayControllerBase::setSpeed(float factor) { KVRawDataPlaySetSpeed(factor); }
void RawPlayControllerBase::close() { KVCloseRawDataFile(); }

}  // namespace zucore::solver
