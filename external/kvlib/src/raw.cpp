// Raw recordings, playback, exports and contact edits.
#include "external/kvlib/src/raw.h"

namespace kvlib {

void recordPush(Lib& L, int index, const uint8_t* data, size_t len) {
    (void)L;
    (void)index;
    (void)data;
    (void)len;
}

int64_t wallClockMicros() { return lib().wallClockUs; }

}  // namespace kvlib

using namespace kvlib;

extern "C" {

int KVOpenRawDataFile(const char* path) {
    (void)path;
    setLastError("raw recordings are not available");
    return 0;
}
void KVCloseRawDataFile(void) {}
void KVPreCalculateRawFile(int on) { (void)on; }
const KVRawFileInfo* KVGetRawFileInfo(const char* path) {
    (void)path;
    return nullptr;
}
void KVRawDataPlayStart(void) {}
void KVRawDataPlayPause(void) {}
void KVRawDataPlayStop(void) {}
void KVRawDataEnableReversePlay(int on) { (void)on; }
int KVRawDataPlayGetTotalFrames(void) { return 0; }
int KVRawDataPlayGetPlayingPosition(void) { return 0; }
void KVRawDataPlaySetPlayingPosition(int frame) { (void)frame; }
void KVRawDataPlaySetToNext(void) {}
void KVRawDataPlaySetToPrev(void) {}
void KVRawDataPlaySetSpeed(float speed) { (void)speed; }
const char* KVExportBvhData(int avatar) {
    (void)avatar;
    return "";
}
const char* KVExportCalculationData(int avatar) {
    (void)avatar;
    return "";
}
const char* KVExportRawData(void) { return ""; }
void KVStopExportBvhData(int avatar) { (void)avatar; }
void KVStopExportCalculationData(int avatar) { (void)avatar; }
void KVStopExportRawData(void) {}
int KVGetContactStatus(int avatar, int frame, int contact, int* status) {
    (void)avatar;
    (void)frame;
    (void)contact;
    if (status) *status = 0;
    return 0;
}
void KVEditContact(int avatar, int frame, int contact, int inContact) {
    (void)avatar, (void)frame, (void)contact, (void)inContact;
}
void KVBatchEditContact(int avatar, int first, int last, int contact, int inContact) {
    (void)avatar, (void)first, (void)last, (void)contact, (void)inContact;
}
void KVResetContactEditStatus(int avatar, int frame, int contact) {
    (void)avatar, (void)frame, (void)contact;
}
void KVBatchResetContactEditStatus(int avatar, int first, int last, int contact) {
    (void)avatar, (void)first, (void)last, (void)contact;
}

}  // extern "C"
