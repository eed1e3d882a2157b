#pragma once
#include <QByteArray>
#include <QList>

// Collects the records of one single-instance connection ("WMSG", a zero word, the total
// length, a NUL-terminated text) from the bytes as they arrive, however they are split.
class InstanceRecordCollector
{
public:
    static constexpr int kHeader = 12;
    static constexpr int kMinRecord = 13;
    static constexpr int kMaxRecord = 64 * 1024;

    // Adds bytes and returns the texts (up to their first NUL) of every record completed,
    // in order. A record without a NUL is skipped. A foreign magic, a non-zero reserved
    // word or a length outside 13..64 KiB marks the connection bad: nothing more is
    // taken from it.
    QList<QByteArray> feed(const QByteArray& bytes);
    bool isBad() const { return bad_; }
    int pending() const { return buffer_.size(); }

private:
    QByteArray buffer_;
    bool bad_ = false;
};
