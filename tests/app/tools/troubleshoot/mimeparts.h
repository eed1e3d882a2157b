/*
 * parseMail turns CRLF into LF, cuts the text into lines and lets parseHeaders read the top block.
 * The index that parseHeaders leaves behind is where the search for boundary lines begins. The
 * lines between two boundaries are gathered and go through the same header parser. Part bodies
 * keep their transfer encoding, so the caller runs fromQuotedPrintable where it applies.
 */
#pragma once
// Splits a stored mail into its headers and the parts of its multipart body.
#include <QByteArray>
#include <QList>
#include <QMap>

namespace tstest {

struct MailPart {
    QMap<QByteArray, QByteArray> headers;  // lower-case names
    QByteArray body;
};

struct Mail {
    QMap<QByteArray, QByteArray> headers;
    QList<MailPart> parts;
};

// Moves *index past the blank line that ends the block, so the caller goes on at the body; without
// one it ends at lines.size(). A repeated name keeps its last value, and a line without a colon is
// skipped.
inline QMap<QByteArray, QByteArray> parseHeaders(const QList<QByteArray>& lines, int* index)
{
    QMap<QByteArray, QByteArray> h;
    QByteArray last;
    for (; *index < lines.size(); ++*index) {
        const QByteArray& line = lines[*index];
        if (line.isEmpty()) {
            ++*index;
            break;
        }
        // A folded line continues the header before it: "multipart/mixed;" followed by "
        // boundary=x" gives "multipart/mixed; boundary=x".
        if ((line.startsWith(' ') || line.startsWith('\t')) && !last.isEmpty()) {
            h[last] += ' ' + line.trimmed();
            continue;
        }
        const int colon = line.indexOf(':');
        if (colon < 0)
            continue;
        last = line.left(colon).trimmed().toLower();
        h[last] = line.mid(colon + 1).trimmed();
    }
    return h;
}

inline Mail parseMail(const QByteArray& raw)
{
    QByteArray text = raw;
    text.replace("\r\n", "\n");
    const QList<QByteArray> lines = text.split('\n');
    Mail m;
    int i = 0;
    m.headers = parseHeaders(lines, &i);
    const QByteArray type = m.headers.value("content-type");
    const int b = type.indexOf("boundary=");
    // Without a boundary the mail has headers only and parts stays empty.
    if (b < 0)
        return m;
    // 9 is the length of "boundary=". For "b1" in quotes the closing quote is at index 3, so
    // mid(1, 2) gives b1.
    QByteArray boundary = type.mid(b + 9);
    if (boundary.startsWith('"'))
        boundary = boundary.mid(1, boundary.indexOf('"', 1) - 1);
    const QByteArray open = "--" + boundary;
    const QByteArray close = open + "--";
    MailPart* part = nullptr;
    QList<QByteArray> partLines;
    // Must run before m.parts grows, because append() may move the elements that part points to.
    // Before the first boundary part is null, and the preamble is dropped.
    auto finish = [&] {
        if (!part)
            return;
        int j = 0;
        part->headers = parseHeaders(partLines, &j);
        QList<QByteArray> bodyLines = partLines.mid(j);
        // Blank lines before the next boundary are not content, so a body never ends in a newline.
        while (!bodyLines.isEmpty() && bodyLines.last().isEmpty())
            bodyLines.removeLast();
        part->body = bodyLines.isEmpty() ? QByteArray() : bodyLines.join('\n');
        partLines.clear();
    };
    for (; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        if (line == close) {
            finish();
            part = nullptr;
            break;
        }
        if (line == open) {
            finish();
            m.parts.append(MailPart());
            part = &m.parts.last();
            continue;
        }
        if (part)
            partLines << lines[i];
    }
    return m;
}

// Decodes a quoted-printable body: soft line breaks go, "=XX" becomes its byte.
inline QByteArray fromQuotedPrintable(const QByteArray& in)
{
    QByteArray out;
    for (int i = 0; i < in.size(); ++i) {
        if (in[i] != '=') {
            out += in[i];
            continue;
        }
        // The loop's own ++i steps over one character, so "=\r\n" adds 2 and "=\n" adds 1.
        if (i + 1 < in.size() && (in[i + 1] == '\r' || in[i + 1] == '\n')) {
            i += (i + 2 < in.size() && in[i + 1] == '\r' && in[i + 2] == '\n') ? 2 : 1;
            continue;
        }
        // "=41" becomes 'A'. An '=' without two hex digits after it, as in "=ZZ", is copied
        // unchanged.
        if (i + 2 < in.size()) {
            bool ok = false;
            const int v = in.mid(i + 1, 2).toInt(&ok, 16);
            if (ok) {
                out += char(v);
                i += 2;
                continue;
            }
        }
        out += in[i];
    }
    return out;
}

}  // namespace tstest
