// sdpeer: connects to the server named by "LocalServerName", sends a language query and the
// three requests of the import program (search folder, body dimensions, save folder), and
// writes one line per message it receives to standard output and, when SDPEER_LOG names a
// file, appends them there. It ends on CLOSE, when the channel closes or after SDPEER_EXIT_MS
// (default 60000).
//
// SDPEER_MODE: "normal" (default); "junk" (only requests that are no requests); "type3" (a
// request of type 3); "oversize" (a frame announcing more than any payload may hold);
// "silent" (connects and sends nothing); "deaf" (as normal, but stays after CLOSE).
// SDPEER_CONNECT_DELAY_MS waits before connecting.
//
// Lines: "START <pid>", "CONNECTED", "LANG <path>", "CLOSE", "DISCONNECTED",
// "ANSWER <type> header=<n> body=<n> ..." with the fields of the body, "BAD <reason>", "EXIT".
#include <QCoreApplication>
#include <QFile>
#include <QLocalSocket>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "common/usage/usage.h"

namespace {

// Points at a QFile that lives on main's stack, and is set only once that file has opened. While
// it is null, lines go to standard output alone.
QFile* g_log = nullptr;

void line(const QString& text)
{
    // Both outputs are flushed after every line. Standard output to a pipe is block-buffered, so
    // without the flush a waiting reader would see the lines late, and a killed process would lose
    // them.
    const QByteArray bytes = text.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
    if (g_log) {
        g_log->write(bytes);
        g_log->flush();
    }
}

// ---- a small protobuf writer and reader of our own

void putVarint(QByteArray& out, uint64_t v)
{
    // Seven bits go out at a time, lowest first, and the high bit says that more follow. 300
    // becomes AC 02: the low seven bits 2C with 80 set, then 300 >> 7 = 2.
    while (v >= 0x80) {
        out.append(char(v | 0x80));
        v >>= 7;
    }
    out.append(char(v));
}

// A cursor over bytes it does not own, so the buffer must outlive it. A failed read clears ok and
// yields zero or an empty array. No read sets ok again, so a caller may do several reads and check
// once.
struct Reader {
    const uint8_t* p;
    const uint8_t* end;
    bool ok = true;
    bool atEnd() const { return p >= end; }
    uint64_t varint()
    {
        uint64_t v = 0;
        // Shifts 0 to 63 allow ten bytes, enough for 64 bits. A tenth byte that still announces
        // another one fails the read instead of shifting out of range.
        for (int shift = 0; shift < 64; shift += 7) {
            if (p >= end) {
                ok = false;
                return 0;
            }
            const uint8_t b = *p++;
            v |= uint64_t(b & 0x7F) << shift;
            if (!(b & 0x80))
                return v;
        }
        ok = false;
        return 0;
    }
    QByteArray bytes()
    {
        const uint64_t n = varint();
        // The length is compared with the bytes left before it is narrowed to int or added to p,
        // so a huge announced length can neither wrap nor move the cursor past end.
        if (!ok || n > uint64_t(end - p)) {
            ok = false;
            return QByteArray();
        }
        QByteArray b(reinterpret_cast<const char*>(p), int(n));
        p += n;
        return b;
    }
    double fixed64()
    {
        if (end - p < 8) {
            ok = false;
            return 0;
        }
        double d;
        // memcpy because p may stand at any alignment. The bytes are taken in host order, which
        // matches the wire format on little-endian machines.
        std::memcpy(&d, p, 8);
        p += 8;
        return d;
    }
};

// AppCommMsg: 1 msgType (1 USER, 2 CLOSE, 3 LANG), 2 msgAction (1 NOTIFY, 2 QUERY), 3 msgData.
QByteArray appMessage(int type, int action, const QByteArray* data)
{
    QByteArray m;
    // Each tag byte is field number << 3 | wire type: 08 and 10 are fields 1 and 2 as varints, 1A
    // is field 3 with a length in front.
    m.append(char(0x08));
    putVarint(m, uint64_t(type));
    m.append(char(0x10));
    putVarint(m, uint64_t(action));
    // A null pointer leaves field 3 out altogether, while a pointer to an empty array writes it
    // with length 0.
    if (data) {
        m.append(char(0x1A));
        putVarint(m, uint64_t(data->size()));
        m.append(*data);
    }
    return m;
}

// The marker AAAA, the length in four bytes with the lowest first, then the payload. The length is
// a parameter of its own so that a frame can announce something other than what it carries. An
// honest 4-byte payload gets 04 00 00 00.
QByteArray frame(const QByteArray& payload, uint32_t announced)
{
    QByteArray f("AAAA");
    for (int i = 0; i < 4; ++i)
        f.append(char(announced >> (8 * i)));
    return f + payload;
}

QByteArray frame(const QByteArray& payload)
{
    return frame(payload, uint32_t(payload.size()));
}

QByteArray userFrame(const QByteArray& data)
{
    // The data 08 00 becomes the message 08 01 10 01 1A 02 08 00, which the frame announces as 8
    // bytes.
    return frame(appMessage(1, 1, &data));
}

QString describeAnswer(const QByteArray& payload)
{
    Reader r{reinterpret_cast<const uint8_t*>(payload.constData()),
        reinterpret_cast<const uint8_t*>(payload.constData()) + payload.size()};
    if (r.varint() != 0x08)
        return QStringLiteral("BAD header");
    const uint64_t type = r.varint();
    if (r.varint() != 0x10)
        return QStringLiteral("BAD header");
    const uint64_t size = r.varint();
    // The header has no fixed size because its numbers are varints: a body of 5 bytes gives a
    // header of 4, one of 200 bytes a header of 5. So it is measured by how far the reader has
    // come, and the rest must match the announced size exactly.
    const int header = int(r.p - reinterpret_cast<const uint8_t*>(payload.constData()));
    if (!r.ok || size != uint64_t(payload.size() - header))
        return QStringLiteral("BAD size %1 of %2").arg(size).arg(payload.size() - header);
    static const char* const names[] = {"TSearchFileDir", "TBodyDimension", "TSaveFileDir"};
    if (type > 2)
        return QStringLiteral("BAD type %1").arg(type);
    QString out = QStringLiteral("ANSWER %1 header=%2 body=%3").arg(QLatin1String(names[type])).arg(header).arg(size);
    // Indexed by field number. Entries 0 and 1 are fillers, and the check for fields 2 to 13 below
    // keeps the index inside the table.
    static const char* const lengths[] = {"", "", "Body", "FootLength", "ForeArm", "Head", "HeelHeight", "HipWidth",
        "LowerLeg", "Neck", "Palm", "ShoulderWidth", "UpperArm", "UpperLeg"};
    while (r.ok && !r.atEnd()) {
        // The low three bits are the wire type, the rest the field: tag 0x11 is field 2 as a
        // 64-bit value and prints as Body.
        const uint64_t tag = r.varint();
        const uint64_t field = tag >> 3;
        if ((tag & 7) == 2) {
            const QByteArray text = r.bytes();
            const char* name = type == 1 ? "title" : "path";
            out += QStringLiteral(" %1=[%2] %1bytes=%3")
                       .arg(QLatin1String(name), QString::fromUtf8(text))
                       .arg(text.size());
        } else if ((tag & 7) == 1 && type == 1 && field >= 2 && field <= 13) {
            out += QStringLiteral(" %1=%2").arg(QLatin1String(lengths[field])).arg(r.fixed64(), 0, 'g', 10);
        } else {
            // The number printed is the whole tag, so a double in field 14 shows as 113. The
            // fields read so far are dropped from the line.
            return QStringLiteral("BAD field %1").arg(tag);
        }
    }
    return r.ok ? out : QStringLiteral("BAD body");
}

}  // namespace

namespace {

const char* const kUsage =
    "usage: LocalServerName=NAME sdpeer\n"
    "A test peer of the import channel: connects to NAME, sends a language query and the import\n"
    "program's three requests and prints one line per message it receives (START, CONNECTED,\n"
    "LANG, CLOSE, DISCONNECTED, ...). Environment: SDPEER_LOG (a file the lines are appended\n"
    "to), SDPEER_MODE (normal, junk, type3, oversize, silent, deaf), SDPEER_EXIT_MS (default\n"
    "60000), SDPEER_CONNECT_DELAY_MS.\n";

}  // namespace

int main(int argc, char** argv)
{
    if (usage::printedOnRequest(argc, argv, kUsage))
        return 0;
    QCoreApplication app(argc, argv);
    QFile log(QString::fromLocal8Bit(qgetenv("SDPEER_LOG")));
    if (!log.fileName().isEmpty() && log.open(QIODevice::Append))
        g_log = &log;
    const QByteArray mode = qgetenv("SDPEER_MODE").isEmpty() ? QByteArray("normal") : qgetenv("SDPEER_MODE");
    bool ok = false;
    int exitMs = qEnvironmentVariableIntValue("SDPEER_EXIT_MS", &ok);
    // Unset, unreadable, zero and negative values all fall back to the default.
    if (!ok || exitMs <= 0)
        exitMs = 60000;
    const int delayMs = qEnvironmentVariableIntValue("SDPEER_CONNECT_DELAY_MS");
    line(QStringLiteral("START %1").arg(::getpid()));

    const QString server = QString::fromLocal8Bit(qgetenv("LocalServerName"));
    if (server.isEmpty()) {
        line(QStringLiteral("NOSERVER"));
        return 2;
    }
    if (delayMs > 0)
        QThread::msleep(static_cast<unsigned long>(delayMs));
    QLocalSocket socket;
    socket.connectToServer(server);
    // Blocks for up to ten seconds, as the event loop is not running yet. A missing server name
    // and a failed connection both end with exit code 2, while a run that gets past this point
    // ends with 0.
    if (!socket.waitForConnected(10000)) {
        line(QStringLiteral("NOCONNECT"));
        return 2;
    }
    line(QStringLiteral("CONNECTED"));

    auto send = [&socket](const QByteArray& bytes) {
        socket.write(bytes);
        socket.flush();
    };
    // This goes out before the mode is looked at, so every mode asks for the language.
    send(frame(appMessage(3, 2, nullptr)));
    if (mode == "normal" || mode == "deaf") {
        // Builds the requests 08 00, 08 01 and 08 02. The type is appended as a char because a
        // zero byte would end a plain C string; the explicit lengths below are there for the same
        // reason.
        for (char t : {'\0', '\1', '\2'})
            send(userFrame(QByteArray("\x08", 1) + t));
    } else if (mode == "junk") {
        send(userFrame(QByteArray("\x08\x00\x00", 3)));
        send(userFrame(QByteArray()));
        send(userFrame(QByteArray("\x7f\x10\xee\x01\x02", 5)));
        send(userFrame(QByteArray(1 << 20, '\x08')));
    } else if (mode == "type3") {
        send(userFrame(QByteArray("\x08\x03", 2)));
    } else if (mode == "oversize") {
        // Announces 2147483632 bytes and carries 16.
        send(frame(QByteArray(16, 'x'), 0x7FFFFFF0u));
    }

    // Keeps bytes between signals: one frame may arrive in several pieces, and one signal may
    // bring several frames, which is why the handler loops until no whole frame is left.
    QByteArray buffer;
    QObject::connect(&socket, &QLocalSocket::readyRead, [&] {
        buffer.append(socket.readAll());
        for (;;) {
            const int at = buffer.indexOf("AAAA");
            if (at < 0 || buffer.size() - at < 8)
                return;
            const auto* b = reinterpret_cast<const uint8_t*>(buffer.constData()) + at + 4;
            const uint32_t n = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
            // Above 16 MiB the length is taken as broken. Waiting for that many bytes would stall
            // the peer, and the next frame's start is unknown, so everything buffered is dropped.
            if (n > (1u << 24)) {
                line(QStringLiteral("BAD frame"));
                buffer.clear();
                return;
            }
            if (uint32_t(buffer.size() - at - 8) < n)
                return;
            const QByteArray payload = buffer.mid(at + 8, int(n));
            // Removes from the start of the buffer, so stray bytes before the marker go too. The
            // payload was copied out beforehand. With the marker at 0 and n = 4, 12 bytes leave.
            buffer.remove(0, at + 8 + int(n));
            Reader r{reinterpret_cast<const uint8_t*>(payload.constData()),
                reinterpret_cast<const uint8_t*>(payload.constData()) + payload.size()};
            // The fields may come in any order. An unknown tag makes the whole message bad, and a
            // message whose type stays 0 prints nothing.
            int type = 0, action = 0;
            QByteArray data;
            while (r.ok && !r.atEnd()) {
                const uint64_t tag = r.varint();
                if (tag == 0x08)
                    type = int(r.varint());
                else if (tag == 0x10)
                    action = int(r.varint());
                else if (tag == 0x1A)
                    data = r.bytes();
                else
                    r.ok = false;
            }
            if (!r.ok) {
                line(QStringLiteral("BAD message"));
            } else if (type == 1) {
                line(describeAnswer(data));
            } else if (type == 2) {
                line(QStringLiteral("CLOSE"));
                // exit() only asks the event loop to end, so frames already buffered are still
                // handled and printed after EXIT. In deaf mode the peer stays until the channel
                // closes or the timer fires.
                if (mode != "deaf") {
                    line(QStringLiteral("EXIT"));
                    QCoreApplication::exit(0);
                }
            } else if (type == 3 && action == 1) {
                line(QStringLiteral("LANG %1").arg(QString::fromLocal8Bit(data)));
            }
        }
    });
    QObject::connect(&socket, &QLocalSocket::disconnected, [] {
        line(QStringLiteral("DISCONNECTED"));
        QCoreApplication::exit(0);
    });
    // The time counts from here, after the delay and the connecting, and applies in deaf mode too.
    QTimer::singleShot(exitMs, [] {
        line(QStringLiteral("EXIT"));
        QCoreApplication::exit(0);
    });
    return app.exec();
}
