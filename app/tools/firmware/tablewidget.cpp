/*
 * Joins a DeviceModel, a delegate and a picture tool tip to one table view, as the common base of
 * the hub and sensor tables. Row changes are forwarded to the model, and its signal is passed on.
 * Hovering a cell leads to onShowToolTip, where the subclass sizes the tip and picks the picture.
 * For a sensor that goes from product id to key to joint, so refreshToolTipJoints has to follow
 * addToolTipSensor before the joint can be found.
 */
#include "app/tools/firmware/tablewidget.h"

#include "ui_tablewidget.h"

#include "app/tools/firmware/devicemodel.h"
#include "app/tools/firmware/myitemdelegate.h"
#include "app/tools/firmware/tooltipwidget.h"

#include <QCursor>
#include <QHeaderView>
#include <QTableView>

// The model, the delegate and the tool tip get no parent, so Qt does not delete them; the
// destructor does.
TableWidget::TableWidget(int kind, QWidget* parent)
    : QWidget(parent)
    , ui_(new Ui::TableWidget)
    , model_(new DeviceModel(kind))
    , delegate_(new MyItemDelegate)
    , toolTip_(new ToolTipWidget)
{
    ui_->setupUi(this);
    QTableView* view = ui_->tableView;
    view->horizontalHeader()->setStretchLastSection(true);
    view->horizontalHeader()->setHighlightSections(false);
    view->verticalHeader()->setVisible(false);
    view->setShowGrid(true);
    // The view emits entered, which drives the tool tip, only while mouse tracking is on.
    view->setMouseTracking(true);
    view->setAlternatingRowColors(false);
    view->setModel(model_);
    view->setItemDelegate(delegate_);
    const int widths[5] = {160, 130, 130, 100, 100};
    for (int c = 0; c < 5; ++c)
        view->setColumnWidth(c, widths[c]);
    view->setSelectionMode(QAbstractItemView::NoSelection);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Fixed sections cannot be dragged by the user; the last one still stretches, so its width of
    // 100 gives way to the space left over.
    view->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view->horizontalHeader()->setStretchLastSection(true);
    // onShowToolTip is pure virtual at this point. The connection calls it virtually when the
    // signal arrives, by which time the subclass is built and its override runs.
    connect(view, &QTableView::entered, this, &TableWidget::onShowToolTip);
    connect(model_, &DeviceModel::sig_updateSensorMap, this, &TableWidget::sig_updateSensorMap);
}

TableWidget::~TableWidget()
{
    // The view lives until ui_ and the child widgets go, so it is detached before the model it
    // reads from is deleted.
    ui_->tableView->setModel(nullptr);
    delete toolTip_;
    delete delegate_;
    delete model_;
    delete ui_;
}

QTableView* TableWidget::tableView() const
{
    return ui_->tableView;
}

void TableWidget::addDevice(
    const QString& name, const QString& boot, const QString& app, bool bootNeedsUpdate, bool appNeedsUpdate)
{
    auto* d = new Device;
    d->name = name;
    d->bootVersion = boot;
    d->appVersion = app;
    d->bootNeedsUpdate = bootNeedsUpdate;
    d->appNeedsUpdate = appNeedsUpdate;
    model_->addDevice(d);
    ui_->tableView->setModel(model_);
    ui_->tableView->setItemDelegate(delegate_);
}

void TableWidget::clearDevices()
{
    model_->clear();
}

QList<Device*> TableWidget::devices() const
{
    return model_->devices();
}

void TableWidget::markHubUpdated(int kind)
{
    // "hub" is the model's word for the first row, so callers need not know the hub's real name.
    model_->markUpdated(QStringLiteral("hub"), kind);
}

void TableWidget::markRowUpdated(const QString& name, int kind)
{
    model_->markUpdated(name, kind);
}

void TableWidget::markHubFailed()
{
    model_->markFailed(QStringLiteral("hub"));
}

void TableWidget::markRowFailed(const QString& name)
{
    model_->markFailed(name);
}

void TableWidget::addToolTipSensor(const QString& productId, short key)
{
    toolTip_->addSensor(productId, key);
}

void TableWidget::clearToolTipNames()
{
    toolTip_->clearSensors();
}

void TableWidget::refreshToolTipJoints()
{
    toolTip_->refreshJoints();
}

void TableWidget::setTableStyleSheet(const QString& sheet)
{
    ui_->tableView->setStyleSheet(sheet);
}

void TableWidget::hideToolTip()
{
    toolTip_->hide();
}

void TableWidget::onSetNewFirmware(QString boot, QString app)
{
    model_->setLatestFirmware(boot, app);
}

void TableWidget::placeToolTip(int width, int height)
{
    // With the cursor at (300, 200) the tip starts at (301, 201). The gap keeps the tip from
    // opening under the pointer and taking the hover away from the table.
    const QPoint at = QCursor::pos() + QPoint(1, 1);
    toolTip_->setGeometry(at.x(), at.y(), width, height);
}

HubTableView::HubTableView(QWidget* parent)
    : TableWidget(0, parent)
{
    setFixedHeight(50);
    setMouseTracking(true);
}

void HubTableView::onShowToolTip(QModelIndex)
{
    // The hub table has a single picture, so the hovered cell does not matter.
    placeToolTip(220, 140);
    toolTip_->showPicture(ToolTipWidget::kHubKey);
}

SensorTableView::SensorTableView(QWidget* parent)
    : TableWidget(1, parent)
{
    setFixedHeight(355);
}

void SensorTableView::onShowToolTip(QModelIndex index)
{
    // The product id is read from column 0 of the hovered row, so each cell of a row gives the
    // same tip.
    const QString name = model_->index(index.row(), 0).data(Qt::DisplayRole).toString();
    const short key = toolTip_->keyForProductId(name);
    const int joint = toolTip_->jointForKey(key);
    // jointForKey passes the single-wire key through unchanged, so the small size chosen here
    // matches the picture shown below.
    if (key == ToolTipWidget::kSingleWireKey)
        placeToolTip(50, 60);
    else
        placeToolTip(140, 180);
    toolTip_->showPicture(joint);
}
