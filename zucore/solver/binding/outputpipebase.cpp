/*
 * Receives the library's four broadcasts and turns each into a virtual call on the registered
 * object. The constructor registers the four plain functions with the object as user pointer, and
 * unregisterCallbacks replaces them with null. Frames and texts are passed on as pointers without
 * a copy. The enable calls are separate from registration and only forward a switch to the
 * library.
 */
#include "zucore/solver/binding/outputpipebase.h"

#include "external/kvlib/include/kvlib.h"
#include "zucore/solver/binding/callbacks.h"

namespace zucore::solver {

namespace binding {

// The length the library passes is ignored; the one handed on is worked out from the frame itself
// by bvhFrameLength.
void bvhFrameCallback(void* user, const void* frame, int) {
    if (!user || !frame) return;
    static_cast<OutputPipeBase*>(user)->onBvhFrame(static_cast<const _tagBVH_PIPE_DATA_FRAME*>(frame),
                                                   bvhFrameLength(frame));
}

void calculationFrameCallback(void* user, const void* frame, int) {
    if (!user || !frame) return;
    // Held in 64 bits so that a negative answer can be told apart and the frame dropped before the
    // length is narrowed to int.
    const int64_t len = calculationFrameLength(frame);
    if (len < 0) return;  // a count no buffer can hold
    static_cast<OutputPipeBase*>(user)->onCalculationFrame(static_cast<const _tagQVX_PIPE_DATA_FRAME*>(frame),
                                                           static_cast<int>(len));
}

// Unlike the frame callbacks, this one hands on the library's own length.
void actionRecognitionCallback(void* user, int avatarIndex, const char* text, int length) {
    if (!user || !text) return;
    static_cast<OutputPipeBase*>(user)->onActionRecognitionText(avatarIndex, text, length);
}

void centerOfMassCallback(void* user, int avatarIndex, const char* text, int length) {
    if (!user || !text) return;
    static_cast<OutputPipeBase*>(user)->onCenterOfMass(avatarIndex, text, length);
}

}  // namespace binding

OutputPipeBase::OutputPipeBase() {
    KVRegisterBvhDataBoardcastHandle(&binding::bvhFrameCallback, this);
    KVRegisterCalculatedDataBoardcastHandle(&binding::calculationFrameCallback, this);
    KVRegisterActionRecognitionStringDataBoardcastHandle(&binding::actionRecognitionCallback, this);
    KVRegisterBodyCenterMassCallback(&binding::centerOfMassCallback, this);
    // Set last, so that unregisterCallbacks has something to undo only once the four registrations
    // are made.
    registered_ = true;
}

// The derived part is already destroyed here, so this call only covers classes whose own
// destructor did not unregister.
OutputPipeBase::~OutputPipeBase() { unregisterCallbacks(); }

void OutputPipeBase::unregisterCallbacks() {
    // Makes a second call do nothing, as happens when a derived destructor has unregistered and
    // the base destructor follows. The flag is a plain bool, so calls must not overlap between
    // threads.
    if (!registered_) return;
    registered_ = false;
    KVRegisterBvhDataBoardcastHandle(nullptr, nullptr);
    KVRegisterCalculatedDataBoardcastHandle(nullptr, nullptr);
    KVRegisterActionRecognitionStringDataBoardcastHandle(nullptr, nullptr);
    KVRegisterBodyCenterMassCallback(nullptr, nullptr);
}

void OutputPipeBase::enableCalculationBroadcast(bool on) { KVEnableCalculationDataBoardcast(on ? 1 : 0); }
void OutputPipeBase::enableBvhBroadcast(bool on) { KVEnableBvhDataBoardcast(on ? 1 : 0); }
void OutputPipeBase::enableActionRecognition(bool on) { KVEnableActionRecognition(on ? 1 : 0); }
void OutputPipeBase::enableCenterOfMassBroadcast(bool on) { KVEnableBodyCenterMassDataBoardcast(on ? 1 : 0); }

}  // namespace zucore::solver
