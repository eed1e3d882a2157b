#include "sdcard/sddata.h"

#include <cstring>

SDData::SDData(QObject* parent)
    : QObject(parent)
{}

SDData::~SDData() = default;

namespace {

QByteArray copyOf(const char* data, int size)
{
    return data && size > 0 ? QByteArray(data, size) : QByteArray();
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
    if (part >= 0 && part < PartCount)
        parts_[part] = std::move(bytes);
}

const QByteArray& SDData::part(Part part) const
{
    static const QByteArray none;
    return part >= 0 && part < PartCount ? parts_[part] : none;
}

void SDData::addEquipment(const uint8_t* entry)
{
    if (!entry)
        return;
    zucore::solver::MDSensorEntry e;
    std::memcpy(e.bytes, entry, zucore::solver::MDSensorEntry::kSize);
    equipment_.push_back(e);
    sensorIds_.append(static_cast<char>(e.id()));
}

void SDData::setEquipBlock(const zucore::solver::MDExKovaEquipInfo& info)
{
    frequency_ = info.dataFrequency();
    hubIdentity_ = info.hubIdentityText();
    const QByteArray block = info.block();
    const auto* v = reinterpret_cast<const uint8_t*>(block.constData()) + 13;
    for (int i = 0; i < 8; ++i)
        hubVersions_[i] = static_cast<uint16_t>(v[2 * i] | v[2 * i + 1] << 8);
}
