#pragma once
// The rows of the firmware update window's tables: the hub or a sensor with its versions and
// which of its two images the bundle would replace.
#include <QAbstractTableModel>
#include <QList>
#include <QMetaType>
#include <QString>

class Device
{
public:
    virtual ~Device();

    QString name;  // the sensor's product id, or the hub's name
    QString appVersion;  // "%1.%2.%3.%4"
    QString bootVersion;  // "%1.%2.%3.%4"
    bool appNeedsUpdate = false;
    bool bootNeedsUpdate = false;
    // An update of this row's images was started and did not finish (an error, or the hub
    // went away): the images it still needs show as failed.
    bool failed = false;
};

// Kind 0 the hub table, 1 the sensor table. Columns: name, bootloader version, application
// version, bootloader state, application state.
class DeviceModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum UpdateSuceessType { BootSuccess = 0, AppSuccess = 1 };
    Q_ENUM(UpdateSuceessType)

    explicit DeviceModel(int kind);
    ~DeviceModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // Takes the row.
    void addDevice(Device* device);
    void clear();
    QList<Device*> devices() const { return rows_; }
    void setLatestFirmware(const QString& boot, const QString& app);
    QString latestBoot() const { return latestBoot_; }
    QString latestApp() const { return latestApp_; }
    // A row received an image of a kind (UpdateSuceessType); "hub" names the first row.
    void markUpdated(const QString& name, int kind);
    // The row's update failed; "hub" names the first row. False when there is no such row.
    bool markFailed(const QString& name);
    // Role of the state columns: true when the row failed and that image still needs an update.
    static constexpr int FailedRole = Qt::UserRole + 1;
    int kind() const { return kind_; }

signals:
    // The row of that name has no update left.
    void sig_updateSensorMap(QString name);

private:
    int kind_;
    QString latestBoot_;
    QString latestApp_;
    QList<Device*> rows_;
};

Q_DECLARE_METATYPE(DeviceModel::UpdateSuceessType)
