#pragma once
// One SD-card recording: where the motion data of its five files lies (or bytes set in
// memory), the sensor entries of its capture file and that file's equipment block (data
// frequency, hub identity, hub versions). A listed recording holds no motion bytes: they
// are read from its files when asked for, whole or in pieces.
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QVector>
#include <functional>
#include <vector>

#include "sdcard/mdreader.h"

class SDData : public QObject
{
    Q_OBJECT
public:
    enum Part { TPose, APose, SPose, SteadyPose, Capture, PartCount };

    explicit SDData(QObject* parent = nullptr);
    ~SDData() override;

    // Each copies `size` bytes (nothing for a negative size or a null pointer).
    void setTPose(const char* data, int size);
    void setAPose(const char* data, int size);
    void setSPose(const char* data, int size);
    void setSteadyPose(const char* data, int size);
    void setCaptureData(const char* data, int size);
    // Takes the bytes over without a copy.
    void setPart(Part part, QByteArray bytes);
    // The part's motion data lies in the file `path` (its name's bytes, whatever their
    // encoding) from `offset` on, `size` bytes as listed (zeros the file ends with and a
    // cut-off last frame left out).
    void setPartFile(Part part, const QByteArray& path, qint64 offset, qint64 size);
    // The part's bytes: those set, or read from its file now (empty when it cannot be read
    // as it was listed).
    QByteArray part(Part part) const;
    // Hands the part's bytes to `sink` in pieces of at most `chunk` bytes (whole motion
    // frames), reading its file piece by piece into one buffer; false when the file cannot
    // be read as it was listed or the sink says stop.
    bool readPart(Part part, const std::function<bool(const char*, int)>& sink, int chunk = kReadChunk) const;
    // The size as listed, without reading.
    int partSize(Part part) const;
    static constexpr int kReadChunk = zucore::solver::MDReader::kFrameBytes * 28 * 1024;  // 1 MiB of whole frames

    QByteArray tPoseData() const { return part(TPose); }
    int tPoseSize() const { return partSize(TPose); }
    QByteArray aPoseData() const { return part(APose); }
    int aPoseSize() const { return partSize(APose); }
    QByteArray sPoseData() const { return part(SPose); }
    int sPoseSize() const { return partSize(SPose); }
    QByteArray steadyPoseData() const { return part(SteadyPose); }
    int steadyPoseSize() const { return partSize(SteadyPose); }
    QByteArray captureData() const { return part(Capture); }
    int captureSize() const { return partSize(Capture); }

    // Appends a 26-byte sensor entry; its first byte joins the sensor ids.
    void addEquipment(const uint8_t* entry);
    const std::vector<zucore::solver::MDSensorEntry>& equipment() const { return equipment_; }
    const QVector<char>& sensorIds() const { return sensorIds_; }

    // The capture file's equipment block (its entry count is left out).
    void setEquipBlock(const zucore::solver::MDExKovaEquipInfo& info);
    uint32_t dataFrequency() const { return frequency_; }
    QString hubIdentity() const { return hubIdentity_; }
    // Hub bootloader and application versions, four 16-bit fields each.
    const uint16_t* hubVersions() const { return hubVersions_; }

    QString name() const { return name_; }
    void setName(const QString& name) { name_ = name; }
    // The recording's folder.
    QString folder() const { return folder_; }
    void setFolder(const QString& folder) { folder_ = folder; }

private:
    struct Source {
        QByteArray path;  // the file name's bytes as they are; empty: the bytes are held
        qint64 offset = 0;
        qint64 size = 0;
    };
    QByteArray parts_[PartCount];
    Source sources_[PartCount];
    std::vector<zucore::solver::MDSensorEntry> equipment_;
    QVector<char> sensorIds_;
    uint32_t frequency_ = 0;
    QString hubIdentity_;
    uint16_t hubVersions_[8] = {};
    QString name_;
    QString folder_;
};
