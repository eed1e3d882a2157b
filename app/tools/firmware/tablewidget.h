#pragma once
// The hub table and the sensor table of the firmware update window: one row per device with
// its versions and two state pictures, and a picture tool tip on hover.
#include <QList>
#include <QModelIndex>
#include <QString>
#include <QWidget>

class Device;
class DeviceModel;
class MyItemDelegate;
class QTableView;
class ToolTipWidget;

namespace Ui {
class TableWidget;
}

class TableWidget : public QWidget
{
    Q_OBJECT
public:
    ~TableWidget() override;

    // Appends a row (name, bootloader and application texts, need-update flags).
    void addDevice(
        const QString& name, const QString& boot, const QString& app, bool bootNeedsUpdate, bool appNeedsUpdate);
    void clearDevices();
    QList<Device*> devices() const;
    void markHubUpdated(int kind);
    void markRowUpdated(const QString& name, int kind);
    // The images the row still needs show as failed.
    void markHubFailed();
    void markRowFailed(const QString& name);
    void addToolTipSensor(const QString& productId, short key);
    void clearToolTipNames();
    void refreshToolTipJoints();
    void setTableStyleSheet(const QString& sheet);
    void hideToolTip();

    QTableView* tableView() const;
    DeviceModel* model() const { return model_; }
    MyItemDelegate* itemDelegate() const { return delegate_; }
    ToolTipWidget* toolTip() const { return toolTip_; }

public slots:
    virtual void onShowToolTip(QModelIndex index) = 0;
    void onSetNewFirmware(QString boot, QString app);

signals:
    void sig_updateSensorMap(QString name);

protected:
    TableWidget(int kind, QWidget* parent);
    // Places the tool tip one pixel right of and below the cursor.
    void placeToolTip(int width, int height);

    Ui::TableWidget* ui_;
    DeviceModel* model_;
    MyItemDelegate* delegate_;
    ToolTipWidget* toolTip_;
};

class HubTableView : public TableWidget
{
    Q_OBJECT
public:
    explicit HubTableView(QWidget* parent = nullptr);

public slots:
    void onShowToolTip(QModelIndex index) override;
};

class SensorTableView : public TableWidget
{
    Q_OBJECT
public:
    explicit SensorTableView(QWidget* parent = nullptr);

public slots:
    void onShowToolTip(QModelIndex index) override;
};
