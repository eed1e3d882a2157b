/* StreamRelay: a command pipe and a data pipe over TCP. See README.md for the wire form. */
#ifndef STREAMRELAY_H
#define STREAMRELAY_H

#ifdef __cplusplus
extern "C" {
#endif

/* Called on the command pipe's thread for every complete request. `peer` points to a
   BDSPeer (streamrelay_ext.h); `record` to the request record, answered in place.
   Returns 1 when answered, else 0. */
typedef int (*BDSCmdCallback)(void* user, void* peer, void* record);

/* Registers the one command callback (null to unregister). */
void BDSRegisterCmdCallback(void* user, BDSCmdCallback callback);
/* Opens the command pipe on `port`; null on failure or when one is open already. */
void* BDSCreateCmdPipe(int port);
/* Opens the data pipe on `port`; `owner` is kept but not used. Null on failure or when
   one is open already. */
void* BDSCreateDataPipe(int port, void* owner);
/* Queues `length` bytes for every client of the data pipe; never blocks. Returns the
   number of clients the bytes were queued for, or -1 when `pipe` is not the open data pipe. */
int BDSSendData(void* pipe, const void* data, int length);
/* Closes both pipes and their clients; returns once their threads have ended. */
void BDSClosePipeAll(void);

#ifdef __cplusplus
}
#endif

#endif
