// Frame checks and motion-record unpacking of the device wire format.
#include "external/kvlib/src/wire.h"

#include <cmath>
#include <cstring>

namespace kvlib {
namespace {

uint8_t crcTableEntry(uint8_t v) {
    uint8_t c = v;
    for (int i = 0; i < 8; ++i) c = static_cast<uint8_t>((c & 0x80) ? (c << 1) ^ 0x07 : c << 1);
    return c;
}

struct WireCrcTable {
    uint8_t t[256];
    WireCrcTable() {
        for (int i = 0; i < 256; ++i) t[i] = crcTableEntry(static_cast<uint8_t>(i));
    }
};

const WireCrcTable& wireTable() {
    static const WireCrcTable table;
    return table;
}

float wireComponent(uint16_t mag) { return static_cast<float>(mag); }

void wireFinish(float x, float y, float z, bool wneg, float out[4]) {
    const double s = static_cast<double>(x * x + y * y + z * z);
    float w;
    if (s < 4225126750.950626) {
        w = static_cast<float>(std::sqrt(4225126750.950626 - s));
    } else {
        uint32_t bits = 0xFFC00000u;
        std::memcpy(&w, &bits, 4);
    }
    if (wneg) w = -w;
    const float v[4] = {w, x, y, z};
    for (int i = 0; i < 4; ++i) {
        const float a = static_cast<float>(static_cast<double>(v[i]) * 0.153846);
        out[i] = static_cast<float>(static_cast<double>(a) * 0.0001);
    }
}

int16_t wireAcc(uint16_t field12) {
    const int16_t v = static_cast<int16_t>(static_cast<uint16_t>(field12 << 4));
    return static_cast<int16_t>(std::trunc(static_cast<double>(v) * 0.1));
}

int16_t wireGyro(uint16_t field12) {
    return static_cast<int16_t>(static_cast<int16_t>(static_cast<uint16_t>(field12 << 4)) >> 4);
}

}  // namespace

uint8_t wireCrc8(const uint8_t* data, size_t len) {
    const WireCrcTable& tab = wireTable();
    uint8_t c = 0;
    for (size_t i = 0; i < len; ++i) c = tab.t[c ^ data[i]];
    return c;
}

size_t wireFrameLength(const uint8_t* p, size_t avail) {
    if (avail < 2 || p[0] != 0xFD) return 0;
    switch (p[1]) {
    case 1: case 2: case 3: case 6: return 13;
    case 5: return 17;
    case 9: return 37;
    case 4: return avail > 6 ? p[6] : 0;
    case 11: return avail > 7 ? static_cast<size_t>(p[6] | (p[7] << 8)) : 0;
    default: return 0;
    }
}

void wireUnpackMotion(const uint8_t* frame, Sample out[2]) {
    uint16_t W[15];
    for (int i = 0; i < 15; ++i) W[i] = static_cast<uint16_t>(frame[4 + 2 * i] | (frame[5 + 2 * i] << 8));
    const uint8_t F = frame[34];
    // sample 1
    uint16_t x1 = static_cast<uint16_t>((W[0] & 0xFFFE) | (W[14] & 1));
    uint16_t y1 = static_cast<uint16_t>(((W[0] & 1) << 15) | (((W[1] >> 2) & 0x3FFF) << 1) | ((W[14] >> 1) & 1));
    uint16_t z1 = static_cast<uint16_t>(((W[1] & 3) << 14) | (((W[2] >> 3) & 0x1FFF) << 1) | ((W[14] >> 2) & 1));
    // sample 2
    uint16_t x2 = static_cast<uint16_t>(((W[7] & 0x7FF) << 5) | (((W[8] >> 12) & 0xF) << 1) | ((W[14] >> 3) & 1));
    uint16_t y2 = static_cast<uint16_t>(((W[8] & 0xFFF) << 4) | (((W[9] >> 13) & 7) << 1));
    uint16_t z2 = static_cast<uint16_t>(((W[9] & 0x1FFF) << 3) | (((W[10] >> 14) & 3) << 1));
    wireFinish(wireComponent(x1), wireComponent(y1), wireComponent(z1), (W[10] >> 13) & 1, out[0].q);
    wireFinish(wireComponent(x2), wireComponent(y2), wireComponent(z2), (W[10] >> 12) & 1, out[1].q);
    for (int i = 0; i < 3; ++i) {
        if (F & (1 << (2 + i))) out[0].q[1 + i] = -out[0].q[1 + i];
        if (F & (1 << (5 + i))) out[1].q[1 + i] = -out[1].q[1 + i];
    }
    out[0].acc[0] = wireAcc(static_cast<uint16_t>(((W[2] & 7) << 9) | (W[3] >> 7)));
    out[0].acc[1] = wireAcc(static_cast<uint16_t>(((W[3] & 0x7F) << 5) | (W[4] >> 11)));
    out[0].acc[2] = wireAcc(static_cast<uint16_t>(((W[4] & 0x7FF) << 1) | (W[5] >> 15)));
    out[0].gyro[0] = wireGyro(static_cast<uint16_t>((W[5] >> 3) & 0xFFF));
    out[0].gyro[1] = wireGyro(static_cast<uint16_t>(((W[5] & 7) << 9) | (W[6] >> 7)));
    out[0].gyro[2] = wireGyro(static_cast<uint16_t>(((W[6] & 0x7F) << 5) | (W[7] >> 11)));
    out[1].acc[0] = wireAcc(static_cast<uint16_t>(W[10] & 0xFFF));
    out[1].acc[1] = wireAcc(static_cast<uint16_t>((W[11] >> 4) & 0xFFF));
    out[1].acc[2] = wireAcc(static_cast<uint16_t>(((W[11] & 0xF) << 8) | (W[12] >> 8)));
    out[1].gyro[0] = wireGyro(static_cast<uint16_t>(((W[12] & 0xFF) << 4) | (W[13] >> 12)));
    out[1].gyro[1] = wireGyro(static_cast<uint16_t>(W[13] & 0xFFF));
    out[1].gyro[2] = wireGyro(static_cast<uint16_t>((W[14] >> 4) & 0xFFF));
}

}  // namespace kvlib
