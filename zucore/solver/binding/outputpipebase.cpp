#include "zucore/solver/binding/outputpipebase.h"

#include "external/kvlib/include/kvlib.h"

namespace zucore::solver {

namespace {

void opbBvh(void* user, const void* frame, int) {
    if (!user || !frame) return;
    static_cast<OutputPipeBase*>(user)->onBvhFrame(static_cast<const _tagBVH_PIPE_DATA_FRAME*>(frame),
                                                   bvhFrameLength(frame));
}

void opbCalc(void* user, const void* frame, int) {
    if (!user || !frame) return;
    const int64_t len = calculationFrameLength(frame);
    if (len < 0) return;  // a count no buffer can hold
    static_cast<OutputPipeBase*>(user)->onCalculationFrame(static_cast<const _tagQVX_PIPE_DATA_FRAME*>(frame),
                                                           static_cast<int>(len));
}

void opbAction(void* user, int avatarIndex, const char* text, int length) {
    if (!user || !text) return;
    static_cast<OutputPipeBase*>(user)->onActionRecognitionText(avatarIndex, text, length);
}

void opbCom(void* user, int avatarIndex, const char* text, int length) {
    if (!user || !text) return;
    static_cast<OutputPipeBase*>(user)->onCenterOfMass(avatarIndex, text, length);
}

}  // namespace

OutputPipeBase::OutputPipeBase() {
    KVRegisterBvhDataBoardcastHandle(&opbBvh, this);
    KVRegisterCalculatedDataBoardcastHandle(&opbCalc, this);
    KVRegisterActionRecognitionStringDataBoardcastHandle(&opbAction, this);
    KVRegisterBodyCenterMassCallback(&opbCom, this);
    registered_ = true;
}

OutputPipeBase::~OutputPipeBase() { unregisterCallbacks(); }

void OutputPipeBase::unregisterCallbacks() {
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
