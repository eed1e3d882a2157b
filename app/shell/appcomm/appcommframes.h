#pragma once
#include <QByteArray>
#include <functional>

// Frames of the inter-process channel: "AAAA", a 32-bit little-endian payload length and
// the payload (one serialised AppCommMsg).
namespace AppCommFrames {

// Longest payload a peer may announce; a longer one drops the connection.
constexpr int kMaxPayload = 16 * 1024 * 1024;

QByteArray frame(const char* payload, int length);

// Takes every complete frame off the front of `buffer`, in order, and hands its payload
// to `deliver`. Bytes before a marker go with the frame that follows them; an incomplete
// frame, or bytes without a marker, stay for the next call. False when a frame announces
// more than kMaxPayload bytes (the buffer is then left as it was).
bool extract(QByteArray& buffer, const std::function<void(const char* payload, int length)>& deliver);

}  // namespace AppCommFrames
