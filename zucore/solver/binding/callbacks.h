#pragma once
// The plain functions the binding layer registers with the solver library. Each turns the
// user pointer back into its object and makes one virtual call. Declared here so a test
// can call them as the library does.
namespace zucore::solver::binding {

void bvhFrameCallback(void* user, const void* frame, int length);
void calculationFrameCallback(void* user, const void* frame, int length);
void actionRecognitionCallback(void* user, int avatarIndex, const char* text, int length);
void centerOfMassCallback(void* user, int avatarIndex, const char* text, int length);
void rawFileLoadingProgressCallback(void* user, int current, int total);
void rawDataPlayingProgressCallback(void* user, int frame, int total);
void calibrationProgressCallback(void* user, int avatarIndex, float progress);
void propDataCallback(void* user, int avatarIndex, const void* record);

}  // namespace zucore::solver::binding
