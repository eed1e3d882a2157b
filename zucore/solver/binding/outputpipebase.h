#pragma once
// Binding of the solver library's four broadcast outputs.
#include "zucore/solver/outputframe.h"

namespace zucore::solver {

class OutputPipeBase {
public:
    // Registers the four broadcast callbacks with this object as user pointer.
    OutputPipeBase();
    // Registers null for the four callbacks (unless unregisterCallbacks already did).
    virtual ~OutputPipeBase();

    virtual void enableCalculationBroadcast(bool on);
    virtual void enableBvhBroadcast(bool on);
    virtual void enableActionRecognition(bool on);
    virtual void enableCenterOfMassBroadcast(bool on);

    virtual void onBvhFrame(const _tagBVH_PIPE_DATA_FRAME* frame, int length) = 0;
    virtual void onCalculationFrame(const _tagQVX_PIPE_DATA_FRAME* frame, int length) = 0;
    virtual void onActionRecognitionText(int avatarIndex, const char* text, int length) = 0;
    virtual void onCenterOfMass(int avatarIndex, const char* text, int length) = 0;

    OutputPipeBase(const OutputPipeBase&) = delete;
    OutputPipeBase& operator=(const OutputPipeBase&) = delete;

protected:
    // Registers null for the four callbacks; returns once none of them runs any more.
    // A derived destructor calls it before freeing what the callbacks use.
    void unregisterCallbacks();

private:
    bool registered_ = false;
};

}  // namespace zucore::solver
