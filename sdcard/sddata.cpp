/*
 * Holds each part of a recording either as bytes in memory or as a note of where they lie in a
 * file. The path in sources_ decides which: while it is empty, the bytes in parts_ count.
 * setPartFile opens nothing, so a vanished or changed file shows up only when the part is read.
 * Each such read goes through readPart, which opens the file anew, and part merely collects the
 * pieces it hands out.
 */
#include "sdcard/sddata.h"

#include <algorithm>
#include <cstring>

SDData::SDData(QObject* parent)
    : QObject(parent)
{}

SDData::~SDData() = default;

namespace {

// The size test matters because QByteArray takes a negative size as a request to measure the data
// up to its first zero byte.
QByteArray copyOf(const char* data, int size)
{
    return data && size > 0 ? QByteArray(data, size) : QByteArray();
}

// The file must still be the one listed: its motion data where it was, no shorter.
bool opensAsListed(zucore::solver::MDReader* reader, const QByteArray& path, qint64 offset, qint64 size)
{
    // A larger motion size is accepted, since motionSize() also counts the padding zeros and the
    // cut-off frame that the listed size leaves out.
    return reader->Open(path.constData()) && reader->dataOffset() == offset && reader->motionSize() >= size;
}

}  // namespace

void SDData::setTPose(const char* data, int size)
{
    parts_[TPose] = copyOf(data, size);
}

void SDData::setAPose(const char* data, int size)
{
    parts_[APose] = copyOf(data, size);
}

void SDData::setSPose(const char* data, int size)
{
    parts_[SPose] = copyOf(data, size);
}

void SDData::setSteadyPose(const char* data, int size)
{
    parts_[SteadyPose] = copyOf(data, size);
}

void SDData::setCaptureData(const char* data, int size)
{
    parts_[Capture] = copyOf(data, size);
}

void SDData::setPart(Part part, QByteArray bytes)
{
    if (part >= 0 && part < PartCount) {
        parts_[part] = std::move(bytes);
        // Clearing the source makes its path empty, which switches reads over to the held bytes.
        sources_[part] = Source();
    }
}

void SDData::setPartFile(Part part, const QByteArray& path, qint64 offset, qint64 size)
{
    if (part >= 0 && part < PartCount) {
        parts_[part] = QByteArray();
        sources_[part] = Source{path, offset, size};
    }
}

int SDData::partSize(Part part) const
{
    if (part < 0 || part >= PartCount)
        return 0;
    return sources_[part].path.isEmpty() ? parts_[part].size() : static_cast<int>(sources_[part].size);
}

QByteArray SDData::part(Part part) const
{
    if (part < 0 || part >= PartCount)
        return QByteArray();
    const Source& source = sources_[part];
    if (source.path.isEmpty())
        return parts_[part];
    // The listed bytes only: what the file holds past them (zeros it was padded with) is
    // not read.
    QByteArray out;
    out.reserve(static_cast<int>(source.size));
    const bool read = readPart(part, [&out](const char* data, int size) {
        out.append(data, size);
        return true;
    });
    if (!read || out.size() < source.size)
        return QByteArray();
    return out;
}

bool SDData::readPart(Part part, const std::function<bool(const char*, int)>& sink, int chunk) const
{
    if (part < 0 || part >= PartCount)
        return false;
    const Source& source = sources_[part];
    if (source.path.isEmpty()) {
        const QByteArray& bytes = parts_[part];
        for (int at = 0; at < bytes.size(); at += chunk)
            if (!sink(bytes.constData() + at, std::min(chunk, bytes.size() - at)))
                return false;
        return true;
    }
    zucore::solver::MDReader reader;
    if (!opensAsListed(&reader, source.path, source.offset, source.size))
        return false;
    // The buffer is raised to at least one frame, as readMotion returns -1 for a smaller capacity.
    std::vector<char> buffer(static_cast<size_t>(std::max(chunk, zucore::solver::MDReader::kFrameBytes)));
    qint64 left = source.size;
    // With 3700 bytes listed and a 1480-byte buffer, the pieces are 1480, 1480 and 740; if the
    // file now holds 4440, the third read brings 1480 but only 740 go out. On false, the sink may
    // already have received earlier pieces.
    while (left > 0) {
        // never past the listed size, should the file have grown since
        const int64_t n = reader.readMotion(buffer.data(), static_cast<int64_t>(buffer.size()));
        if (n <= 0)
            return false;
        const int give = static_cast<int>(std::min<qint64>(n, left));
        if (!sink(buffer.data(), give))
            return false;
        left -= give;
    }
    return true;
}

void SDData::addEquipment(const uint8_t* entry)
{
    if (!entry)
        return;
    zucore::solver::MDSensorEntry e;
    std::memcpy(e.bytes, entry, zucore::solver::MDSensorEntry::kSize);
    equipment_.push_back(e);
    // Stays in step with equipment_, index for index, and repeated ids are kept. An id above 127
    // may turn negative as a char, so cast it to uint8_t before comparing.
    sensorIds_.append(static_cast<char>(e.id()));
}

void SDData::setEquipBlock(const zucore::solver::MDExKovaEquipInfo& info)
{
    frequency_ = info.dataFrequency();
    hubIdentity_ = info.hubIdentityText();
    const QByteArray block = info.block();
    // The versions follow the 4-byte frequency and the 9-byte identity, hence 13. The pointer
    // reaches into block, which must outlive the loop. Low byte first: 02 01 gives 0x0102.
    const auto* v = reinterpret_cast<const uint8_t*>(block.constData()) + 13;
    for (int i = 0; i < 8; ++i)
        hubVersions_[i] = static_cast<uint16_t>(v[2 * i] | v[2 * i + 1] << 8);
}
