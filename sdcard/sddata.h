#pragma once
// One SD-card recording in memory: the motion-data bytes of its five files, the sensor
// entries of its capture file and that file's equipment block (data frequency, hub identity,
// hub versions).
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QVector>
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
    const QByteArray& part(Part part) const;

    const char* tPoseData() const { return part(TPose).constData(); }
    int tPoseSize() const { return part(TPose).size(); }
    const char* aPoseData() const { return part(APose).constData(); }
    int aPoseSize() const { return part(APose).size(); }
    const char* sPoseData() const { return part(SPose).constData(); }
    int sPoseSize() const { return part(SPose).size(); }
    const char* steadyPoseData() const { return part(SteadyPose).constData(); }
    int steadyPoseSize() const { return part(SteadyPose).size(); }
    const char* captureData() const { return part(Capture).constData(); }
    int captureSize() const { return part(Capture).size(); }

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
    QByteArray parts_[PartCount];
    std::vector<zucore::solver::MDSensorEntry> equipment_;
    QVector<char> sensorIds_;
    uint32_t frequency_ = 0;
    QString hubIdentity_;
    uint16_t hubVersions_[8] = {};
    QString name_;
    QString folder_;
};
