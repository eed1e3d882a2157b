/* Settings, counters and a trace of StreamRelay beyond its five calls. */
#ifndef STREAMRELAY_EXT_H
#define STREAMRELAY_EXT_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define BDS_HEADER_SIZE 16
#define BDS_REQUEST_SIZE 20
#define BDS_REPLY_CAPACITY 65536
#define BDS_DEFAULT_SEND_CAP (4u * 1024u * 1024u)
#define BDS_DEFAULT_CLIENT_LIMIT 16
#define BDS_MAX_CLIENT_LIMIT 64
#define BDS_DEFAULT_IDLE_MS 60000u
#define BDS_DEFAULT_STALL_MS 5000u
#define BDS_DEFAULT_EVICT_MS 10000u

/* The peer record handed to the command callback as its second argument. */
typedef struct BDSPeer {
    int family; /* 4 (IPv4) or 6 (IPv6) */
    unsigned short port; /* host order */
    char address[46]; /* numeric text, NUL-terminated */
} BDSPeer;

typedef struct BDSCounters {
    uint64_t cmdClients; /* connected now */
    uint64_t dataClients; /* connected now */
    uint64_t droppedClients; /* data clients closed for passing the send cap */
    uint64_t refusedClients; /* connections closed at once for passing the client limit with every client at work */
    uint64_t refusedRequests; /* connections closed for a malformed request */
    uint64_t callbackFaults; /* replies longer than the capacity, sent with length 0 */
    uint64_t requests; /* requests handed to the callback */
    uint64_t sends; /* BDSSendData calls that reached the open data pipe */
    uint64_t idleClients; /* command clients closed for asking nothing for the idle time */
    uint64_t stalledClients; /* clients closed for taking nothing they were owed for the stall time */
    uint64_t evictedClients; /* quiet clients closed to make room for a newcomer at the limit */
} BDSCounters;

/* Address the pipes listen on, IPv4 or IPv6 text ("127.0.0.1" by default); applies to
   pipes opened later. -1 (and nothing changed) when it is not a numeric address. */
int BDSSetListenAddress(const char* address);
/* Unsent bytes a data client may have before it is closed; applies to later clients. */
void BDSSetSendCap(uint32_t bytes);
/* Clients per pipe (1 to BDS_MAX_CLIENT_LIMIT); applies at the next connect. */
void BDSSetClientLimit(int limit);
/* Applies at once; 0 keeps a default. A command client that sends no request for idleMs
   is closed. A client owed bytes (a command reply, a data backlog) that takes none of them
   for stallMs is closed. At the client limit a newcomer takes the place of the client
   quiet longest if it has been quiet for evictMs, and is closed at once (and counted in
   refusedClients) otherwise. Quiet: a command client that sent no request and took no
   reply bytes; a data client that is owed frames and took none of them (one owed nothing
   keeps up and is never quiet). */
void BDSSetTimeouts(uint32_t idleMs, uint32_t stallMs, uint32_t evictMs);
void BDSGetCounters(BDSCounters* out);
void BDSResetCounters(void);
/* The port a pipe listens on (useful after opening on port 0); 0 for an unknown handle. */
int BDSPipePort(void* pipe);

/* The command pipe's request framing, one per client: bytes in any split become whole
   20-byte requests. */
typedef struct BDSRequestReader {
    uint8_t rx[BDS_REQUEST_SIZE];
    size_t len;
} BDSRequestReader;
/* Takes bytes until a request is complete: 1 with the request in `out`, 0 when every byte
   was taken and more are needed, -1 when the header is malformed (another magic, a payload
   length other than 4, non-zero bytes 10-15). `used` tells how many bytes were taken. */
int BDSReaderFeed(BDSRequestReader* reader, const uint8_t* data, size_t n, size_t* used, uint8_t out[BDS_REQUEST_SIZE]);

/* Trace of pipe events: "open command", "open data", "close command", "close data",
   "refused command", "refused data" (the port could not be opened), with the port.
   Called on the thread that opens or closes. With STREAMRELAY_TRACE set in the
   environment the same lines go to stderr. */
typedef void (*BDSTraceCallback)(void* context, const char* event, int port);
void BDSSetTraceCallback(BDSTraceCallback callback, void* context);

#ifdef __cplusplus
}
#endif

#endif
