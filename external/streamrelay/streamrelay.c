/* StreamRelay over POSIX sockets: each pipe is a listening TCP socket served by a thread
   of its own. Data clients get a preallocated ring each, with one producer (BDSSendData)
   and one consumer (the thread) that share no lock: BDSSendData copies into the rings (at
   the front of a ring the thread has emptied, so that the bytes land on pages already
   mapped and cached) and wakes the thread only when it sleeps. Awake, the thread writes each ring's whole backlog
   in one call per client, and leaves a client whose socket is full alone until poll
   reports room, so a stalled client costs the others nothing; for such a client it maps
   the ring's pages ahead of the sender, so that BDSSendData takes no page faults while the
   backlog grows towards the cap. The pipe's lock only keeps the client list still while
   BDSSendData walks it.
   The command pipe answers each request on its thread and never waits for a client: a
   reply the socket does not take whole waits in the client's own buffer, and the client's
   further requests wait until it is taken. A client that takes none of what it is owed for
   the stall time is closed, on either pipe; a command client that asks nothing for the idle
   time is closed; and at the client limit a newcomer takes the place of the client quiet
   longest, once that one has been quiet for the eviction time (a command client that asks
   nothing, a data client that takes none of the frames it is owed); while every client is
   at work the newcomer is closed at once. */
#define _GNU_SOURCE
#include "external/streamrelay/streamrelay.h"
#include "external/streamrelay/streamrelay_ext.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

enum { KIND_CMD = 0, KIND_DATA = 1 };

typedef struct Client {
    int fd;
    BDSPeer peer;
    /* data clients: the ring of unsent bytes; the counters only grow, their difference is
       what is unsent */
    uint8_t* ring;
    size_t cap;
    atomic_size_t queued; /* written by BDSSendData */
    atomic_size_t sent; /* written by the thread */
    /* the count whose byte lies at ring[0]: BDSSendData moves it to the queued count when
       the ring is empty, so that a client that keeps up uses the ring's first pages only
       instead of walking (and faulting in) all of it */
    atomic_size_t origin;
    atomic_int over; /* passed the cap: closed by the thread */
    int blocked; /* its socket was full: written again once poll reports room (thread only) */
    size_t mapped; /* the ring's first bytes known to be on writable pages (thread only) */
    /* command clients: the request being received */
    BDSRequestReader reader;
    uint8_t in[4096]; /* received bytes not yet taken by the reader: in[inAt..inLen) */
    size_t inLen, inAt;
    uint8_t* out; /* the reply the socket has not taken whole: out[outAt..outLen) */
    size_t outLen, outAt;
    int64_t activeAt; /* ms: connected, last request (command), last bytes taken (either) */
    int64_t owedSince; /* ms: since when it has taken nothing of what it is owed */
} Client;

typedef struct Pipe {
    int kind;
    int listenFd;
    int port;
    int wake; /* eventfd */
    atomic_int idle; /* the thread is about to poll or polls: a send must wake it */
    atomic_int stop;
    pthread_t thread;
    pthread_mutex_t lock; /* taken to change the client list, and by BDSSendData to walk it */
    Client* clients[BDS_MAX_CLIENT_LIMIT];
    int count; /* changed by the thread only, so the thread reads the list without the lock */
    uint8_t* record; /* command pipe: header plus reply capacity */
} Pipe;

static pthread_mutex_t g_life = PTHREAD_MUTEX_INITIALIZER; /* create and close */
static pthread_rwlock_t g_pipes = PTHREAD_RWLOCK_INITIALIZER; /* the two pointers below */
static Pipe* g_cmd;
static Pipe* g_data;

static pthread_mutex_t g_cfg = PTHREAD_MUTEX_INITIALIZER; /* settings, callbacks */
static char g_address[64] = "127.0.0.1";
static uint32_t g_sendCap = BDS_DEFAULT_SEND_CAP;
static atomic_int g_clientLimit = BDS_DEFAULT_CLIENT_LIMIT;
static atomic_uint g_idleMs = BDS_DEFAULT_IDLE_MS;
static atomic_uint g_stallMs = BDS_DEFAULT_STALL_MS;
static atomic_uint g_evictMs = BDS_DEFAULT_EVICT_MS;
static void* g_user;
static BDSCmdCallback g_callback;
static BDSTraceCallback g_trace;
static void* g_traceContext;

static atomic_uint_fast64_t c_cmdClients, c_dataClients, c_dropped, c_refusedClients, c_refusedRequests, c_faults,
    c_requests, c_sends, c_idle, c_stalled, c_evicted;

static int64_t nowMs(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (int64_t)t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

static void trace(const char* event, int port)
{
    BDSTraceCallback cb;
    void* ctx;
    pthread_mutex_lock(&g_cfg);
    cb = g_trace;
    ctx = g_traceContext;
    pthread_mutex_unlock(&g_cfg);
    if (getenv("STREAMRELAY_TRACE"))
        fprintf(stderr, "streamrelay: %s %d\n", event, port);
    if (cb)
        cb(ctx, event, port);
}

static void put16(uint8_t* p, uint16_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}
static void put32(uint8_t* p, uint32_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
    p[2] = (uint8_t)(v >> 16);
    p[3] = (uint8_t)(v >> 24);
}
static uint32_t get32(const uint8_t* p)
{
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

static void signalThread(Pipe* p)
{
    const uint64_t one = 1;
    ssize_t r = write(p->wake, &one, sizeof one);
    (void)r;
}

/* After a send: only a sleeping thread needs the system call; an awake one looks at the
   rings again before it sleeps. */
static void wakeThread(Pipe* p)
{
    if (atomic_exchange(&p->idle, 0))
        signalThread(p);
}

static void peerOf(const struct sockaddr_storage* sa, BDSPeer* out)
{
    memset(out, 0, sizeof *out);
    if (sa->ss_family == AF_INET) {
        const struct sockaddr_in* a = (const struct sockaddr_in*)sa;
        out->family = 4;
        out->port = ntohs(a->sin_port);
        inet_ntop(AF_INET, &a->sin_addr, out->address, sizeof out->address);
    } else if (sa->ss_family == AF_INET6) {
        const struct sockaddr_in6* a = (const struct sockaddr_in6*)sa;
        out->family = 6;
        out->port = ntohs(a->sin6_port);
        inet_ntop(AF_INET6, &a->sin6_addr, out->address, sizeof out->address);
    }
}

static void freeClient(Pipe* p, Client* c)
{
    close(c->fd);
    free(c->ring);
    free(c->out);
    free(c);
    atomic_fetch_sub(p->kind == KIND_CMD ? &c_cmdClients : &c_dataClients, 1);
}

static void removeClient(Pipe* p, int i)
{
    Client* c = p->clients[i];
    pthread_mutex_lock(&p->lock);
    p->clients[i] = p->clients[p->count - 1];
    --p->count;
    pthread_mutex_unlock(&p->lock);
    freeClient(p, c);
}

/* Since when client c has been quiet: a command client since its last request or reply
   bytes taken (or its connection); a data client since it last took bytes it was owed, and
   never while it is owed none (it takes its frames as they come, however few). */
static int64_t quietSince(const Pipe* p, const Client* c, int64_t now)
{
    if (p->kind == KIND_DATA && !atomic_load_explicit(&c->over, memory_order_relaxed) &&
        atomic_load(&c->queued) == atomic_load_explicit(&c->sent, memory_order_relaxed))
        return now;
    return c->activeAt;
}

/* At the limit: the client quiet longest leaves its place to a newcomer once it has been
   quiet for the eviction time; 0 when every client is at work (the newcomer is refused). */
static int makeRoom(Pipe* p, int64_t now)
{
    int i, quietest = -1;
    int64_t since = now;
    for (i = 0; i < p->count; ++i) {
        const int64_t at = quietSince(p, p->clients[i], now);
        if (quietest < 0 || at < since) {
            quietest = i;
            since = at;
        }
    }
    if (quietest < 0 || now - since < (int64_t)atomic_load(&g_evictMs))
        return 0;
    removeClient(p, quietest);
    atomic_fetch_add(&c_evicted, 1);
    return 1;
}

static void acceptClients(Pipe* p)
{
    for (;;) {
        struct sockaddr_storage sa;
        socklen_t len = sizeof sa;
        int fd = accept4(p->listenFd, (struct sockaddr*)&sa, &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0)
            return;
        const int64_t now = nowMs();
        if (p->count >= atomic_load(&g_clientLimit) && !makeRoom(p, now)) {
            close(fd);
            atomic_fetch_add(&c_refusedClients, 1);
            continue;
        }
        Client* c = calloc(1, sizeof *c);
        if (!c) {
            close(fd);
            atomic_fetch_add(&c_refusedClients, 1);
            continue;
        }
        c->fd = fd;
        c->activeAt = now;
        peerOf(&sa, &c->peer);
        if (p->kind == KIND_DATA) {
            pthread_mutex_lock(&g_cfg);
            c->cap = g_sendCap;
            pthread_mutex_unlock(&g_cfg);
            c->ring = malloc(c->cap ? c->cap : 1);
            if (!c->ring) {
                free(c);
                close(fd);
                atomic_fetch_add(&c_refusedClients, 1);
                continue;
            }
        }
        const int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        pthread_mutex_lock(&p->lock);
        p->clients[p->count++] = c;
        pthread_mutex_unlock(&p->lock);
        atomic_fetch_add(p->kind == KIND_CMD ? &c_cmdClients : &c_dataClients, 1);
    }
}

/* Writes what the socket takes of buf without waiting; the count written, -1 on an error. */
static ssize_t sendSome(int fd, const uint8_t* buf, size_t len)
{
    size_t done = 0;
    while (done < len) {
        const ssize_t n = send(fd, buf + done, len - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            done += (size_t)n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        return -1;
    }
    return (ssize_t)done;
}

/* Writes the rest of client c's reply; -1 on an error. */
static int flushReply(Client* c, int64_t now)
{
    if (c->outAt == c->outLen)
        return 0;
    const ssize_t n = sendSome(c->fd, c->out + c->outAt, c->outLen - c->outAt);
    if (n < 0)
        return -1;
    if (n > 0) {
        c->outAt += (size_t)n;
        c->activeAt = now;
        c->owedSince = now;
    }
    if (c->outAt == c->outLen)
        c->outAt = c->outLen = 0;
    return 0;
}

/* Sends a whole reply or keeps what the socket did not take; -1 on an error. */
static int sendReply(Client* c, const uint8_t* reply, size_t len, int64_t now)
{
    const ssize_t n = sendSome(c->fd, reply, len);
    if (n < 0)
        return -1;
    if ((size_t)n == len)
        return 0;
    if (!c->out && !(c->out = malloc(BDS_HEADER_SIZE + BDS_REPLY_CAPACITY)))
        return -1;
    memcpy(c->out, reply + n, len - (size_t)n);
    c->outAt = 0;
    c->outLen = len - (size_t)n;
    c->owedSince = now;
    return 0;
}

/* Answers one complete request of client c; -1 when the connection is to be closed. */
static int answer(Pipe* p, Client* c, const uint8_t* request, int64_t now)
{
    uint8_t* r = p->record;
    void* user;
    BDSCmdCallback cb;
    uint32_t len = 0;
    int ret = 0;
    memcpy(r, request, BDS_REQUEST_SIZE);
    memset(r + BDS_REQUEST_SIZE, 0, BDS_HEADER_SIZE + BDS_REPLY_CAPACITY - BDS_REQUEST_SIZE);
    put32(r + 6, 0);
    put32(r + 10, BDS_REPLY_CAPACITY);
    put16(r + 14, 0);
    pthread_mutex_lock(&g_cfg);
    user = g_user;
    cb = g_callback;
    pthread_mutex_unlock(&g_cfg);
    atomic_fetch_add(&c_requests, 1);
    if (cb) {
        ret = cb(user, &c->peer, r);
        len = get32(r + 6);
        if (len > BDS_REPLY_CAPACITY) {
            len = 0;
            atomic_fetch_add(&c_faults, 1);
        }
    }
    memcpy(r, "BDSC", 4);
    memcpy(r + 4, request + 4, 2);
    put32(r + 6, len);
    put32(r + 10, (uint32_t)ret);
    put16(r + 14, 0);
    return sendReply(c, r, BDS_HEADER_SIZE + len, now);
}

int BDSReaderFeed(BDSRequestReader* r, const uint8_t* data, size_t n, size_t* used, uint8_t out[BDS_REQUEST_SIZE])
{
    static const uint8_t zero[6] = {0};
    size_t taken = 0;
    while (taken < n) {
        const size_t before = r->len;
        size_t want = BDS_REQUEST_SIZE - r->len;
        if (before < BDS_HEADER_SIZE)
            want = BDS_HEADER_SIZE - r->len; /* the header is judged before the payload is taken */
        if (want > n - taken)
            want = n - taken;
        memcpy(r->rx + r->len, data + taken, want);
        r->len += want;
        taken += want;
        if (before < BDS_HEADER_SIZE && r->len == BDS_HEADER_SIZE) {
            if (memcmp(r->rx, "BDSC", 4) != 0 || get32(r->rx + 6) != 4 || memcmp(r->rx + 10, zero, 6) != 0) {
                *used = taken;
                return -1;
            }
        }
        if (r->len == BDS_REQUEST_SIZE) {
            memcpy(out, r->rx, BDS_REQUEST_SIZE);
            r->len = 0;
            *used = taken;
            return 1;
        }
    }
    *used = taken;
    return 0;
}

/* Answers up to a round's share of client c's requests, reading more as its buffer empties,
   while every reply so far has gone out whole; -1 when it is to be closed. */
static int serveRequests(Pipe* p, Client* c, int64_t now)
{
    enum { kPerRound = 16 };
    int answered = 0;
    while (c->outLen == 0 && answered < kPerRound) {
        if (c->inAt == c->inLen) {
            const ssize_t n = recv(c->fd, c->in, sizeof c->in, MSG_DONTWAIT);
            if (n == 0)
                return -1;
            if (n < 0)
                return (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) ? 0 : -1;
            c->inAt = 0;
            c->inLen = (size_t)n;
        }
        size_t used = 0;
        uint8_t request[BDS_REQUEST_SIZE];
        const int r = BDSReaderFeed(&c->reader, c->in + c->inAt, c->inLen - c->inAt, &used, request);
        c->inAt += used;
        if (r < 0) {
            atomic_fetch_add(&c_refusedRequests, 1);
            return -1;
        }
        if (r == 1) {
            c->activeAt = now;
            ++answered;
            if (answer(p, c, request, now) < 0)
                return -1;
        }
    }
    return 0;
}

/* A command client with requests read but not answered yet, and free to be answered. */
static int hasWork(const Client* c)
{
    return c->outLen == 0 && c->inAt < c->inLen;
}

/* Writes what the ring of client c holds, both parts of a wrapped ring in one call, until
   it is empty or the socket is full (then the client waits for POLLOUT). */
static int flushRing(Client* c, int64_t now)
{
    while (!c->blocked) {
        const size_t sent = atomic_load_explicit(&c->sent, memory_order_relaxed);
        const size_t used = atomic_load_explicit(&c->queued, memory_order_acquire) - sent;
        if (used == 0) {
            c->owedSince = now;
            return 0;
        }
        /* moved only while the ring is empty, so it is the one these bytes were queued at */
        const size_t head = (sent - atomic_load_explicit(&c->origin, memory_order_acquire)) % c->cap;
        struct iovec iov[2];
        const size_t first = c->cap - head < used ? c->cap - head : used;
        iov[0].iov_base = c->ring + head;
        iov[0].iov_len = first;
        iov[1].iov_base = c->ring;
        iov[1].iov_len = used - first;
        struct msghdr msg;
        memset(&msg, 0, sizeof msg);
        msg.msg_iov = iov;
        msg.msg_iovlen = used > first ? 2 : 1;
        ssize_t n = sendmsg(c->fd, &msg, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                return -1;
            n = 0;
        }
        atomic_store_explicit(&c->sent, sent + (size_t)n, memory_order_release);
        if (n > 0)
            c->activeAt = c->owedSince = now;
        if ((size_t)n < used)
            c->blocked = 1; /* the socket took less than offered: it is full */
    }
    return 0;
}

/* A client that falls behind fills its ring towards the cap on pages never touched: the
   thread maps them ahead of where BDSSendData writes, so that their faults are taken here
   and not on the sending thread. Mapping leaves the bytes as they are. */
static void mapAhead(Client* c)
{
    enum { kAhead = 256 * 1024 };
    if (c->mapped >= c->cap)
        return;
    const size_t queued = atomic_load_explicit(&c->queued, memory_order_relaxed);
    /* a hint only: the origin may move meanwhile */
    const size_t reach = queued - atomic_load_explicit(&c->origin, memory_order_relaxed);
    if (reach > c->cap || reach + kAhead / 2 < c->mapped)
        return;
    size_t end = reach + kAhead;
    if (end > c->cap)
        end = c->cap;
    const uintptr_t page = (uintptr_t)sysconf(_SC_PAGESIZE);
    const uintptr_t from = ((uintptr_t)c->ring + c->mapped) & ~(page - 1);
    const uintptr_t to = ((uintptr_t)c->ring + end + page - 1) & ~(page - 1);
#ifdef MADV_POPULATE_WRITE
    if (madvise((void*)from, to - from, MADV_POPULATE_WRITE) != 0)
        end = c->cap; /* not supported: the sender takes the faults as before */
#else
    end = c->cap;
#endif
    c->mapped = end;
}

static void* pipeThread(void* arg)
{
    Pipe* p = arg;
    struct pollfd fds[2 + BDS_MAX_CLIENT_LIMIT];
    uint8_t scratch[4096];
    while (!atomic_load(&p->stop)) {
        int n = 0, i, pending = 0;
        /* idle before the rings are looked at: a send after this look wakes the poll */
        atomic_store(&p->idle, 1);
        fds[n++] = (struct pollfd){p->listenFd, POLLIN, 0};
        fds[n++] = (struct pollfd){p->wake, POLLIN, 0};
        for (i = 0; i < p->count; ++i) {
            Client* c = p->clients[i];
            short ev = POLLIN;
            if (p->kind == KIND_CMD) {
                /* owed a reply: its next requests wait until the reply is taken */
                if (c->outLen)
                    ev = POLLOUT;
                else if (hasWork(c))
                    pending = 1;
            } else {
                /* sequentially consistent, as the sender's counter and its look at idle */
                if (c->blocked)
                    ev |= POLLOUT;
                else if (atomic_load(&c->queued) != atomic_load_explicit(&c->sent, memory_order_relaxed))
                    pending = 1;
                if (atomic_load(&c->over))
                    pending = 1;
            }
            fds[n++] = (struct pollfd){c->fd, ev, 0};
        }
        const int polled = p->count;
        /* the clients' time limits are looked at twice a second; with no client nothing is
           timed, and the thread sleeps until a connection, a send or the stop */
        if (poll(fds, (nfds_t)n, pending ? 0 : (p->count ? 500 : -1)) < 0 && errno != EINTR)
            break;
        atomic_store(&p->idle, 0);
        if (fds[1].revents & POLLIN) {
            uint64_t count;
            ssize_t r = read(p->wake, &count, sizeof count);
            (void)r;
        }
        if (atomic_load(&p->stop))
            break;
        const int64_t now = nowMs();
        const int64_t idleMs = (int64_t)atomic_load(&g_idleMs), stallMs = (int64_t)atomic_load(&g_stallMs);
        /* clients are only added and removed here, so indices 0..polled-1 stay valid
           until removeClient; walk backwards so that removal keeps them so */
        for (i = polled - 1; i >= 0; --i) {
            Client* c = p->clients[i];
            const short revents = fds[2 + i].revents;
            int drop = 0;
            if (revents & (POLLERR | POLLHUP | POLLNVAL))
                drop = 1;
            if (!drop && p->kind == KIND_CMD) {
                if (revents & POLLOUT)
                    drop = flushReply(c, now) < 0;
                if (!drop && ((revents & POLLIN) || hasWork(c)))
                    drop = serveRequests(p, c, now) < 0;
                if (!drop && c->outLen && now - c->owedSince >= stallMs) {
                    drop = 1;
                    atomic_fetch_add(&c_stalled, 1);
                } else if (!drop && !c->outLen && now - c->activeAt >= idleMs) {
                    drop = 1;
                    atomic_fetch_add(&c_idle, 1);
                }
            }
            if (!drop && p->kind == KIND_DATA) {
                if (revents & POLLIN) {
                    ssize_t r = recv(c->fd, scratch, sizeof scratch, MSG_DONTWAIT);
                    if (r == 0 || (r < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
                        drop = 1;
                }
                if (revents & POLLOUT)
                    c->blocked = 0;
                if (atomic_load_explicit(&c->over, memory_order_relaxed))
                    drop = 1;
                else if (!drop)
                    drop = flushRing(c, now) < 0;
                if (!drop && c->blocked && now - c->owedSince >= stallMs) {
                    drop = 1;
                    atomic_fetch_add(&c_stalled, 1);
                }
            }
            if (drop)
                removeClient(p, i);
        }
        /* after every client's bytes are on their way */
        if (p->kind == KIND_DATA)
            for (i = 0; i < p->count; ++i)
                if (p->clients[i]->blocked)
                    mapAhead(p->clients[i]);
        if (fds[0].revents & POLLIN)
            acceptClients(p);
    }
    return NULL;
}

static int openListener(int port, int* boundPort)
{
    char address[64];
    struct sockaddr_storage sa;
    socklen_t len;
    int family;
    memset(&sa, 0, sizeof sa);
    pthread_mutex_lock(&g_cfg);
    memcpy(address, g_address, sizeof address);
    pthread_mutex_unlock(&g_cfg);
    if (port < 0 || port > 65535)
        return -1;
    struct sockaddr_in* a4 = (struct sockaddr_in*)&sa;
    struct sockaddr_in6* a6 = (struct sockaddr_in6*)&sa;
    if (inet_pton(AF_INET, address, &a4->sin_addr) == 1) {
        family = AF_INET;
        a4->sin_family = AF_INET;
        a4->sin_port = htons((uint16_t)port);
        len = sizeof *a4;
    } else if (inet_pton(AF_INET6, address, &a6->sin6_addr) == 1) {
        family = AF_INET6;
        a6->sin6_family = AF_INET6;
        a6->sin6_port = htons((uint16_t)port);
        len = sizeof *a6;
    } else {
        return -1;
    }
    int fd = socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    const int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (bind(fd, (struct sockaddr*)&sa, len) != 0 || listen(fd, SOMAXCONN) != 0) {
        close(fd);
        return -1;
    }
    len = sizeof sa;
    getsockname(fd, (struct sockaddr*)&sa, &len);
    *boundPort = family == AF_INET ? ntohs(a4->sin_port) : ntohs(a6->sin6_port);
    return fd;
}

static void freePipe(Pipe* p)
{
    int i;
    for (i = 0; i < p->count; ++i)
        freeClient(p, p->clients[i]);
    close(p->listenFd);
    close(p->wake);
    pthread_mutex_destroy(&p->lock);
    free(p->record);
    free(p);
}

static Pipe* createPipe(int kind, int port)
{
    const char* name = kind == KIND_CMD ? "command" : "data";
    char event[32];
    Pipe* p = NULL;
    pthread_mutex_lock(&g_life);
    pthread_rwlock_rdlock(&g_pipes);
    int busy = (kind == KIND_CMD ? g_cmd : g_data) != NULL;
    pthread_rwlock_unlock(&g_pipes);
    int bound = 0;
    int fd = busy ? -1 : openListener(port, &bound);
    if (fd >= 0) {
        p = calloc(1, sizeof *p);
        if (p && kind == KIND_CMD)
            p->record = malloc(BDS_HEADER_SIZE + BDS_REPLY_CAPACITY);
        if (p)
            p->wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (!p || (kind == KIND_CMD && !p->record) || p->wake < 0) {
            if (p) {
                free(p->record);
                if (p->wake >= 0)
                    close(p->wake);
            }
            free(p);
            p = NULL;
            close(fd);
        }
    }
    if (p) {
        p->kind = kind;
        p->listenFd = fd;
        p->port = bound;
        pthread_mutex_init(&p->lock, NULL);
        if (pthread_create(&p->thread, NULL, pipeThread, p) != 0) {
            freePipe(p);
            p = NULL;
        } else {
            pthread_setname_np(p->thread, kind == KIND_CMD ? "vs-relay-cmd" : "vs-relay-data");
        }
    }
    if (p) {
        pthread_rwlock_wrlock(&g_pipes);
        if (kind == KIND_CMD)
            g_cmd = p;
        else
            g_data = p;
        pthread_rwlock_unlock(&g_pipes);
    }
    snprintf(event, sizeof event, "%s %s", p ? "open" : "refused", name);
    trace(event, p ? p->port : port);
    pthread_mutex_unlock(&g_life);
    return p;
}

void BDSRegisterCmdCallback(void* user, BDSCmdCallback callback)
{
    pthread_mutex_lock(&g_cfg);
    g_user = user;
    g_callback = callback;
    pthread_mutex_unlock(&g_cfg);
}

void* BDSCreateCmdPipe(int port)
{
    return createPipe(KIND_CMD, port);
}

void* BDSCreateDataPipe(int port, void* owner)
{
    (void)owner;
    return createPipe(KIND_DATA, port);
}

int BDSSendData(void* handle, const void* data, int length)
{
    int queued = 0, i;
    if (!handle || length < 0 || (length > 0 && !data))
        return -1;
    pthread_rwlock_rdlock(&g_pipes);
    Pipe* p = handle == (void*)g_data ? g_data : NULL;
    if (!p) {
        pthread_rwlock_unlock(&g_pipes);
        return -1;
    }
    atomic_fetch_add(&c_sends, 1);
    const size_t n = (size_t)length;
    pthread_mutex_lock(&p->lock);
    for (i = 0; i < p->count; ++i) {
        Client* c = p->clients[i];
        if (atomic_load_explicit(&c->over, memory_order_relaxed))
            continue;
        const size_t queuedBefore = atomic_load_explicit(&c->queued, memory_order_relaxed);
        const size_t used = queuedBefore - atomic_load_explicit(&c->sent, memory_order_acquire);
        if (c->cap - used < n) {
            atomic_store(&c->over, 1);
            atomic_fetch_add(&c_dropped, 1);
            continue;
        }
        /* empty: the thread has written every byte, so the ring starts over at its front */
        if (used == 0)
            atomic_store_explicit(&c->origin, queuedBefore, memory_order_release);
        const size_t tail = (queuedBefore - atomic_load_explicit(&c->origin, memory_order_relaxed)) % c->cap;
        const size_t first = c->cap - tail < n ? c->cap - tail : n;
        memcpy(c->ring + tail, data, first);
        memcpy(c->ring, (const uint8_t*)data + first, n - first);
        /* sequentially consistent: the thread either sees these bytes or is woken below */
        atomic_store(&c->queued, queuedBefore + n);
        ++queued;
    }
    pthread_mutex_unlock(&p->lock);
    wakeThread(p);
    pthread_rwlock_unlock(&g_pipes);
    return queued;
}

static void closePipe(Pipe* p)
{
    if (!p)
        return;
    atomic_store(&p->stop, 1);
    signalThread(p);
    pthread_join(p->thread, NULL);
    const int port = p->port;
    const int kind = p->kind;
    freePipe(p);
    trace(kind == KIND_CMD ? "close command" : "close data", port);
}

void BDSClosePipeAll(void)
{
    pthread_mutex_lock(&g_life);
    pthread_rwlock_wrlock(&g_pipes);
    Pipe* cmd = g_cmd;
    Pipe* data = g_data;
    g_cmd = NULL;
    g_data = NULL;
    pthread_rwlock_unlock(&g_pipes);
    closePipe(cmd);
    closePipe(data);
    pthread_mutex_unlock(&g_life);
}

int BDSSetListenAddress(const char* address)
{
    uint8_t buf[16];
    if (!address || strlen(address) >= sizeof g_address)
        return -1;
    if (inet_pton(AF_INET, address, buf) != 1 && inet_pton(AF_INET6, address, buf) != 1)
        return -1;
    pthread_mutex_lock(&g_cfg);
    strcpy(g_address, address);
    pthread_mutex_unlock(&g_cfg);
    return 0;
}

void BDSSetSendCap(uint32_t bytes)
{
    pthread_mutex_lock(&g_cfg);
    g_sendCap = bytes ? bytes : 1;
    pthread_mutex_unlock(&g_cfg);
}

void BDSSetClientLimit(int limit)
{
    if (limit < 1)
        limit = 1;
    if (limit > BDS_MAX_CLIENT_LIMIT)
        limit = BDS_MAX_CLIENT_LIMIT;
    atomic_store(&g_clientLimit, limit);
}

void BDSSetTimeouts(uint32_t idleMs, uint32_t stallMs, uint32_t evictMs)
{
    atomic_store(&g_idleMs, idleMs ? idleMs : BDS_DEFAULT_IDLE_MS);
    atomic_store(&g_stallMs, stallMs ? stallMs : BDS_DEFAULT_STALL_MS);
    atomic_store(&g_evictMs, evictMs ? evictMs : BDS_DEFAULT_EVICT_MS);
}

void BDSGetCounters(BDSCounters* out)
{
    if (!out)
        return;
    out->cmdClients = atomic_load(&c_cmdClients);
    out->dataClients = atomic_load(&c_dataClients);
    out->droppedClients = atomic_load(&c_dropped);
    out->refusedClients = atomic_load(&c_refusedClients);
    out->refusedRequests = atomic_load(&c_refusedRequests);
    out->callbackFaults = atomic_load(&c_faults);
    out->requests = atomic_load(&c_requests);
    out->sends = atomic_load(&c_sends);
    out->idleClients = atomic_load(&c_idle);
    out->stalledClients = atomic_load(&c_stalled);
    out->evictedClients = atomic_load(&c_evicted);
}

void BDSResetCounters(void)
{
    atomic_store(&c_dropped, 0);
    atomic_store(&c_refusedClients, 0);
    atomic_store(&c_refusedRequests, 0);
    atomic_store(&c_faults, 0);
    atomic_store(&c_requests, 0);
    atomic_store(&c_sends, 0);
    atomic_store(&c_idle, 0);
    atomic_store(&c_stalled, 0);
    atomic_store(&c_evicted, 0);
}

int BDSPipePort(void* handle)
{
    int port = 0;
    pthread_rwlock_rdlock(&g_pipes);
    if (handle && (handle == (void*)g_cmd || handle == (void*)g_data))
        port = ((Pipe*)handle)->port;
    pthread_rwlock_unlock(&g_pipes);
    return port;
}

void BDSSetTraceCallback(BDSTraceCallback callback, void* context)
{
    pthread_mutex_lock(&g_cfg);
    g_trace = callback;
    g_traceContext = context;
    pthread_mutex_unlock(&g_cfg);
}
