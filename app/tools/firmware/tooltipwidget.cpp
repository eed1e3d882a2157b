/*
 * Shows a picture for a hub, a sensor or a joint in a small window that closes on a timer.
 * addSensor records a key for each product id, and refreshJoints turns those keys into a snapshot
 * of sensor-to-joint pairs. A caller then goes through keyForProductId and jointForKey to
 * showPicture, which folds the joint onto a representative and looks it up in a fixed table.
 * Sensors added after a refresh have no joint until the next one.
 */
#include "app/tools/firmware/tooltipwidget.h"

#include "ui_tooltipwidget.h"

#include "app/tools/firmware/firmwaretimings.h"
#include "resources/upgrade/upgrade_resources.h"
#include "zucore/solver/coresolver.h"
#include "zucore/solver/joinsensormap.h"

#include <QPixmap>

#include <vector>

namespace tooltip_detail {
// One row of the picture table: a joint number or one of the widget's special keys, with the
// resource path of its picture.
struct Entry {
    int key;
    const char* path;
};
// The joints that foldedKey folds onto (3, 6, 10, 14 and 18) need an entry here, or their whole
// range loses its picture. Numbers without one, such as 16 and 17, get the text line.
const Entry kPictures[] = {
    {ToolTipWidget::kHubKey, ":/troubleshoot/resources/troubleshoot/HUB LED STATUS/lightoff1.png"},
    {ToolTipWidget::kSingleWireKey, ":/wizard/resources/wizard/single1.png"},
    {ToolTipWidget::kEmptyKey, ""},
    {0, ":/upgrade/resources/upgrade/KVS00001.png"},
    {1, ":/upgrade/resources/upgrade/KVS00002.png"},
    {2, ":/upgrade/resources/upgrade/KVS00003.png"},
    {3, ":/upgrade/resources/upgrade/KVS00004.png"},
    {4, ":/upgrade/resources/upgrade/KVS00036.png"},
    {5, ":/upgrade/resources/upgrade/KVS00037.png"},
    {6, ":/upgrade/resources/upgrade/KVS00038.png"},
    {7, ":/upgrade/resources/upgrade/KVS00091.png"},
    {8, ":/upgrade/resources/upgrade/KVS00092.png"},
    {9, ":/upgrade/resources/upgrade/KVS00093.png"},
    {10, ":/upgrade/resources/upgrade/KVS00094.png"},
    {11, ":/upgrade/resources/upgrade/KVS00126.png"},
    {12, ":/upgrade/resources/upgrade/KVS00127.png"},
    {13, ":/upgrade/resources/upgrade/KVS00128.png"},
    {14, ":/upgrade/resources/upgrade/KVS00129.png"},
    {15, ":/upgrade/resources/upgrade/KVS00090.png"},
    {18, ":/upgrade/resources/upgrade/KVS00072.png"},
    {ToolTipWidget::kBackKey, ":/upgrade/resources/upgrade/backUp.png"},
};

// Gives the first entry with this key, or null, which showPicture takes as the sign to show text.
const Entry* find(int key)
{
    for (const Entry& e : kPictures)
        if (e.key == key)
            return &e;
    return nullptr;
}

// The Kova join map's sensor-to-joint direction, completed for the given ids.
zucore::solver::JoinSensorMap::SensorMap kovaJoints(const std::vector<uint8_t>& ids)
{
    zucore::solver::JoinSensorMap::SensorMap map;
    if (zucore::solver::JoinSensorMap* join = zucore::solver::CoreSolver::instance().joinSensorMap(1)) {
        // The shared join map is filled on demand, the first time it is found empty.
        if (join->sensorMap().empty())
            join->updateSensorMap();
        map = join->sensorMap();
    }
    // Runs on the local map, and also when there is no join map, in which case it starts from an
    // empty one.
    zucore::solver::CoreSolver::autoMapSensors(ids, map);
    return map;
}
}  // namespace tooltip_detail

ToolTipWidget::ToolTipWidget(QWidget* parent)
    : QWidget(parent)
    , ui_(new Ui::ToolTipWidget)
{
    initUpgradeResources();
    ui_->setupUi(this);
    setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setFocusPolicy(Qt::NoFocus);
    // The timer repeats, so onTimeOut has to stop it, or it would go on firing after the window
    // has closed.
    timer_.setSingleShot(false);
    connect(&timer_, &QTimer::timeout, this, &ToolTipWidget::onTimeOut);
}

ToolTipWidget::~ToolTipWidget()
{
    delete ui_;
}

void ToolTipWidget::addSensor(const QString& productId, short key)
{
    productIds_.insert(productId, key);
}

void ToolTipWidget::clearSensors()
{
    productIds_.clear();
}

void ToolTipWidget::refreshJoints()
{
    std::vector<uint8_t> ids;
    for (const short key : productIds_)
        ids.push_back(uint8_t(key));
    // Rebuilt from nothing, so sensors removed by clearSensors do not keep their old joints.
    joints_.clear();
    for (const auto& [sensor, joint] : tooltip_detail::kovaJoints(ids))
        joints_.insert(sensor, joint);
}

short ToolTipWidget::keyForProductId(const QString& productId) const
{
    return productIds_.value(productId, 0);
}

int ToolTipWidget::jointForKey(int key) const
{
    if (key == kSingleWireKey)
        return kSingleWireKey;
    // Checked before the cast to eight bits: otherwise 256 would become 0 and get the joint of
    // sensor 0. The single-wire key is above 255 and is therefore handled first.
    if (key < 0 || key > 255)
        return kNoJoint;
    return joints_.value(uint8_t(key), kNoJoint);
}

QString ToolTipWidget::picturePath(int key)
{
    const auto* e = tooltip_detail::find(key);
    return e ? QString::fromUtf8(e->path) : QString();
}

int ToolTipWidget::foldedKey(int key)
{
    // Both ends of each range belong to it: 24 and 53 give 10, 54 gives 14. Numbers between the
    // ranges, such as 145 to 153, come back unchanged, as do the hub and single-wire keys.
    if (key >= 24 && key <= 53)
        return 10;
    if (key >= 54 && key <= 84)
        return 14;
    if (key >= 85 && key <= 114)
        return 3;
    if (key >= 115 && key <= 144)
        return 6;
    if (key >= 154 && key <= 159)
        return 18;
    return key;
}

void ToolTipWidget::showPicture(int key)
{
    key = foldedKey(key);
    // Starting a running timer restarts it, so the time counts from the latest hover. The interval
    // is read on each call, so a changed value applies from the next tip.
    timer_.start(firmwaretool::timings().toolTipMs);
    raise();
    show();
    if (tooltip_detail::find(key)) {
        // Restores the least size that an earlier text tip has set to 0.
        setMinimumSize(50, 50);
        ui_->label->setPixmap(QPixmap(picturePath(key)));
    } else {
        // The one-line text is lower than the form's least height.
        setMinimumSize(0, 0);
        // Replaces the size the caller gave the tip but keeps its position.
        resize(190, 20);
        ui_->label->setPixmap(QPixmap());
        ui_->label->setText(tr("There is no detail picture."));
    }
    repaint();
}

void ToolTipWidget::onTimeOut()
{
    timer_.stop();
    close();
}

QString ToolTipWidget::labelText() const
{
    return ui_->label->text();
}

bool ToolTipWidget::labelHasPicture() const
{
    return !ui_->label->pixmap(Qt::ReturnByValue).isNull();
}
