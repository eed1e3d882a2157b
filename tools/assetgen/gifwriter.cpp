/*
 * Builds a looping GIF in memory from a series of images. Each added frame is scaled to the fixed
 * size and reduced at once to one palette index per pixel; finish() then writes the header, the
 * palette, the loop block and the stored frames in order. The palette written there must stay the
 * exact inverse of paletteIndex(), or the colours come out wrong.
 */
#include "tools/assetgen/gifwriter.h"

namespace assetgen {

namespace gifw {

// Writes the low byte first, as GIF wants: 300 becomes 0x2c 0x01. Bits above the sixteenth are
// dropped.
void putWord(QByteArray& out, int v)
{
    out.append(char(v & 0xff));
    out.append(char((v >> 8) & 0xff));
}

// Packs codes from the lowest bit up. The 9-bit code 256 gives the byte 0x00 and leaves one bit,
// 1; a following 5 is shifted by one, making 1 + 10 = 11, so 0x0b goes out and two zero bits wait.
class BitPacker
{
public:
    void put(int code, int bits)
    {
        m_acc |= quint32(code) << m_count;
        m_count += bits;
        while (m_count >= 8) {
            m_bytes.append(char(m_acc & 0xff));
            m_acc >>= 8;
            m_count -= 8;
        }
    }
    QByteArray flush()
    {
        // The last partial byte is filled up with zero bits.
        if (m_count > 0)
            m_bytes.append(char(m_acc & 0xff));
        m_acc = 0;
        m_count = 0;
        return m_bytes;
    }

private:
    QByteArray m_bytes;
    quint32 m_acc = 0;
    int m_count = 0;
};

// Every code is a literal of 9 bits; a clear code comes often enough that the
// decoder's table never grows past 9-bit codes.
QByteArray lzwLiterals(const QByteArray& indices)
{
    const int clear = 256;
    const int eoi = 257;
    // A decoder adds one table entry per code after the first one behind a clear. 250 literals add
    // 249 entries, 258 to 506, which stays below 512, where codes would widen to 10 bits.
    const int run = 250;
    BitPacker bits;
    bits.put(clear, 9);
    int sinceClear = 0;
    for (char c : indices) {
        if (sinceClear == run) {
            bits.put(clear, 9);
            sinceClear = 0;
        }
        bits.put(quint8(c), 9);
        ++sinceClear;
    }
    bits.put(eoi, 9);
    return bits.flush();
}

} // namespace gifw

GifWriter::GifWriter(int width, int height, int delayCentiseconds)
    : m_width(width), m_height(height), m_delay(delayCentiseconds)
{
}

int GifWriter::paletteIndex(QRgb pixel)
{
    // GIF has no partial transparency, so a pixel is either index 0 or fully opaque.
    if (qAlpha(pixel) < 128)
        return 0;
    // Rounds to the nearest of six steps of 51: 25 gives 0, 26 gives 1, 255 gives 5. Pure red
    // becomes 1 + 5 * 36 = 181, and white gives the highest index, 216.
    const int r = (qRed(pixel) + 25) / 51;
    const int g = (qGreen(pixel) + 25) / 51;
    const int b = (qBlue(pixel) + 25) / 51;
    return 1 + r * 36 + g * 6 + b;
}

void GifWriter::addFrame(const QImage& frame)
{
    const QImage img = frame.convertToFormat(QImage::Format_ARGB32)
                           .scaled(m_width, m_height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QByteArray indices;
    indices.reserve(m_width * m_height);
    for (int y = 0; y < m_height; ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < m_width; ++x)
            indices.append(char(paletteIndex(line[x])));
    }
    m_frames.append(indices);
}

QByteArray GifWriter::finish() const
{
    QByteArray out("GIF89a");
    gifw::putWord(out, m_width);
    gifw::putWord(out, m_height);
    out.append(char(0xf7)); // global table, 8 bits colour resolution, 256 entries
    out.append(char(0));    // background index
    out.append(char(0));    // aspect
    // Undoes paletteIndex(): for 181, c is 180 and the colour is 255, 0, 0. Entries 217 to 255 are
    // black filler, since the header promises 256 entries.
    for (int i = 0; i < 256; ++i) {
        int r = 0, g = 0, b = 0;
        if (i >= 1 && i <= 216) {
            const int c = i - 1;
            r = (c / 36) * 51;
            g = ((c / 6) % 6) * 51;
            b = (c % 6) * 51;
        }
        out.append(char(r));
        out.append(char(g));
        out.append(char(b));
    }
    // Loop forever.
    out.append("\x21\xff\x0bNETSCAPE2.0\x03\x01", 16);
    gifw::putWord(out, 0);
    out.append(char(0));

    for (const QByteArray& indices : m_frames) {
        out.append(char(0x21));
        out.append(char(0xf9));
        out.append(char(4));
        // Without the restore, transparent pixels would let the previous frame show through.
        out.append(char((2 << 2) | 1)); // restore to background, transparent index
        gifw::putWord(out, m_delay);
        out.append(char(0));            // transparent index
        out.append(char(0));

        out.append(char(0x2c));
        gifw::putWord(out, 0);
        gifw::putWord(out, 0);
        gifw::putWord(out, m_width);
        gifw::putWord(out, m_height);
        out.append(char(0));

        // Fixes the clear code at 256, the end code at 257 and the first code width at 9 bits, so
        // it has to agree with lzwLiterals().
        out.append(char(8)); // minimum code size
        const QByteArray data = gifw::lzwLiterals(indices);
        // Data goes out in blocks led by a length byte: 600 bytes become 255, 255 and 90. The zero
        // length after the loop ends the data.
        for (int pos = 0; pos < data.size(); pos += 255) {
            const int n = qMin(255, data.size() - pos);
            out.append(char(n));
            out.append(data.mid(pos, n));
        }
        out.append(char(0));
    }
    out.append(char(0x3b));
    return out;
}

} // namespace assetgen
