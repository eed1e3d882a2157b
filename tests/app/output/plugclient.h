/*
 * Collects bytes as they arrive, cuts off each complete frame by the length in its eight-byte
 * header and keeps the decoded messages in order of arrival. The accessors walk down the nested
 * fields on each call, so a test can examine a message at any later time. Reading happens only
 * when readyRead reaches take(), so the event loop has to run.
 */
#pragma once
// A TCP peer of the Advanced BVH channel: splits the stream into frames and decodes them
// with the test's own wire reader.
#include <QHostAddress>
#include <QTcpSocket>
#include <vector>

#include "tests/app/output/wire.h"

namespace testplug {

struct Message {
    QByteArray marker;
    std::vector<testwire::Field> top;   // VEXO_PLUGIN_MESSAGE fields
    int type() const
    {
        const testwire::Field* f = testwire::first(top, 1);
        return f ? int(f->varint) : -1;
    }
    // Command type, or -1.
    int commandType() const
    {
        const testwire::Field* c = testwire::first(top, 4);
        if (!c) return -1;
        const auto cmd = testwire::fields(c->bytes);
        const testwire::Field* t = testwire::first(cmd, 1);
        return t ? int(t->varint) : -1;
    }
    // Actor list entries (id -> name) of a Notify_ActorsList.
    std::map<uint32_t, QByteArray> actors() const
    {
        std::map<uint32_t, QByteArray> m;
        const testwire::Field* c = testwire::first(top, 4);
        if (!c) return m;
        const auto cmd = testwire::fields(c->bytes);
        const testwire::Field* list = testwire::first(cmd, 3);
        if (!list) return m;
        const auto entries = testwire::fields(list->bytes);
        for (const testwire::Field* e : testwire::all(entries, 1)) {
            const auto kv = testwire::fields(e->bytes);
            const testwire::Field* k = testwire::first(kv, 1);
            const testwire::Field* v = testwire::first(kv, 2);
            // An entry without an id counts as id 0 and one without a name gets an empty name; a
            // repeated id keeps the last.
            m[k ? uint32_t(k->varint) : 0] = v ? v->bytes : QByteArray();
        }
        return m;
    }
};

struct Client {
    QTcpSocket socket;
    QByteArray buffer;
    std::vector<Message> messages;
    bool bad = false;
    void connectTo(quint16 port)
    {
        QObject::connect(&socket, &QTcpSocket::readyRead, [this] { take(); });
        socket.connectToHost(QHostAddress::LocalHost, port);
    }
    void take()
    {
        buffer += socket.readAll();
        while (buffer.size() >= 8) {
            // The length at offset 4 leaves out the header, so a body of 5 bytes needs 13 in the
            // buffer.
            const int size = int(testwire::getU32(buffer, 4));
            if (size < 0 || buffer.size() < 8 + size) return;
            const QByteArray frame = buffer.left(8 + size);
            buffer.remove(0, 8 + size);
            Message m;
            m.marker = frame.left(4);
            const QByteArray body = testwire::unframe(frame);
            // An empty body although the header announced bytes marks the client as bad. The
            // message is still stored, so counts stay in step with the frames received.
            if (body.isEmpty() && size) bad = true;
            testwire::parse(body, m.top);
            messages.push_back(m);
        }
    }
};

}  // namespace testplug
