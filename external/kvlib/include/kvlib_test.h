/* Test and tool hooks of KVLib. Not for the capture program. */
#ifndef VEXO_KVLIB_TEST_H
#define VEXO_KVLIB_TEST_H

#include "external/kvlib/include/kvlib.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct KVTestCounters {
    uint64_t pushes;          /* KVPushDataForAvatar calls */
    uint64_t framesAccepted;  /* CRC-good 37-byte motion frames taken */
    uint64_t framesSkipped;   /* anything else in pushed buffers, partial tail included */
    uint64_t pushesIgnored;   /* pushes while in raw running mode */
    uint64_t stepsSolved;     /* solved time steps */
    uint64_t bvhFramesBuilt;
    uint64_t calcFramesBuilt;
    uint64_t renderFrames;    /* flushFrame calls */
    uint64_t lockViolations;  /* callbacks entered while a library lock was held */
} KVTestCounters;

enum KVTestFailure {
    KV_TEST_FAIL_CREATE_AVATAR = 1,
    KV_TEST_FAIL_OPEN_RAW = 2,
    KV_TEST_FAIL_EXPORT_PATH = 3,
    KV_TEST_FAIL_COMBINATION_MODE = 4
};

/* Player clock: now() in microseconds, sleep(us). NULL restores the real clock. */
typedef int64_t (*KVTestNowFn)(void* user);
typedef void (*KVTestSleepFn)(void* user, int64_t microseconds);

KVAPI void KVTestGetCounters(KVTestCounters* out);
KVAPI void KVTestResetCounters(void);
/* Call trace: one line per API call ("KVCreateAvatar", ...), while on. Level 1 gives the
 * names; level 2 adds the call's number and text arguments, each after a space
 * ("KVCalculateFrames 0 5 9"; records and buffers are left out); 0 turns it off. */
KVAPI void KVTestEnableTrace(int on);
KVAPI const char* KVTestTakeTrace(void); /* returns and clears */
/* Makes the next call of the given kind fail. */
KVAPI void KVTestFailNext(int failure);
KVAPI void KVTestSetLibVersion(uint64_t version);
/* While on, KVPushDataForAvatar returns at once without looking at the data. */
KVAPI void KVTestSetPushBypass(int on);
/* Calibration progress: 0 (the default) with the call that made it; a positive number of
 * milliseconds after that call returned, from the library's delivery thread; below 0 never. */
KVAPI void KVTestSetCalibrationProgressDelay(int milliseconds);
KVAPI void KVTestSetPlayerClock(KVTestNowFn now, KVTestSleepFn sleep, void* user);
/* Wall clock for a recording's creation time and packet times, microseconds since the
 * epoch; 0 restores the real clock. The fixed clock advances only when set again. */
KVAPI void KVTestSetWallClock(int64_t microseconds);
/* Reads the bytes of a contact-edit side file for a recording of `avatars` avatars: the
 * number of edited frame cells, or -1 when the file is refused. */
KVAPI int KVTestReadContactEdits(const void* data, int length, int avatars);

#ifdef __cplusplus
}
#endif

#endif
