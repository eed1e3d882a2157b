/*
 * Holds the rows of a device table and turns them into cell values for a Qt view. Rows come in
 * through addDevice and belong to the model until clear or the destructor deletes them.
 * setLatestFirmware stores the versions that markUpdated later copies into a row, so it has to run
 * before an update is reported. A failed mark is not stored per image: data derives it from the
 * row's failed flag and the need flags, so clearing a need flag also removes that image's mark.
 */
#include "app/tools/firmware/devicemodel.h"

Device::~Device() = default;

DeviceModel::DeviceModel(int kind)
    : kind_(kind)
{}

DeviceModel::~DeviceModel()
{
    qDeleteAll(rows_);
}

int DeviceModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : rows_.size();
}

int DeviceModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 5;
}

QVariant DeviceModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    // A failed row marks just the images it still needs: with bootNeedsUpdate false and
    // appNeedsUpdate true, column 3 answers false and column 4 true.
    if (role == FailedRole && index.row() < rows_.size()) {
        const Device* d = rows_.at(index.row());
        return d->failed && ((index.column() == 3 && d->bootNeedsUpdate) || (index.column() == 4 && d->appNeedsUpdate));
    }
    if (role != Qt::DisplayRole || index.row() >= rows_.size())
        return {};
    const Device* d = rows_.at(index.row());
    switch (index.column()) {
    case 0:
        return d->name;
    case 1:
        return d->bootVersion;
    case 2:
        return d->appVersion;
    case 3:
        return d->bootNeedsUpdate;
    case 4:
        return d->appNeedsUpdate;
    default:
        return {};
    }
}

QVariant DeviceModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case 0:
        return kind_ == 0 ? tr("HubPID") : tr("SensorPID");
    case 1:
        return tr("Boot version");
    case 2:
        return tr("App version");
    case 3:
        return tr("Boot state");
    case 4:
        return tr("App state");
    default:
        return {};
    }
}

void DeviceModel::addDevice(Device* device)
{
    if (!device)
        return;
    beginResetModel();
    rows_.append(device);
    endResetModel();
}

void DeviceModel::clear()
{
    // The deletion sits inside the reset so that views drop their indexes along with the rows.
    // Pointers obtained earlier from devices() are dangling afterwards.
    beginResetModel();
    qDeleteAll(rows_);
    rows_.clear();
    endResetModel();
}

void DeviceModel::setLatestFirmware(const QString& boot, const QString& app)
{
    latestBoot_ = boot;
    latestApp_ = app;
}

bool DeviceModel::markFailed(const QString& name)
{
    // With "hub" the loop's condition holds at once, so the first row is taken whatever its name
    // is.
    const bool hub = name == QLatin1String("hub");
    for (Device* d : rows_)
        if (hub || d->name == name) {
            d->failed = true;
            beginResetModel();
            endResetModel();
            return true;
        }
    return false;
}

void DeviceModel::markUpdated(const QString& name, int kind)
{
    const bool hub = name == QLatin1String("hub");
    Device* row = nullptr;
    for (Device* d : rows_)
        if (hub || d->name == name) {
            row = d;
            break;
        }
    if (!row)
        return;
    // A sensor that needs both images takes two reports, BootSuccess and AppSuccess, before both
    // flags are clear; the hub is done after one AppSuccess.
    if (kind == AppSuccess) {
        // The hub reports one success for both of its images.
        if (hub) {
            row->bootVersion = latestBoot_;
            row->bootNeedsUpdate = false;
        }
        row->appVersion = latestApp_;
        row->appNeedsUpdate = false;
    } else if (kind == BootSuccess) {
        row->bootVersion = latestBoot_;
        row->bootNeedsUpdate = false;
    }
    beginResetModel();
    endResetModel();
    // Checked after the flags have changed, so the signal follows the report that clears the last
    // need. It carries the caller's name, which for the hub is the word "hub" and not the row's
    // own name.
    if (!row->bootNeedsUpdate && !row->appNeedsUpdate)
        emit sig_updateSensorMap(name);
}
