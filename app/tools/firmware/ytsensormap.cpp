/*
 * Shows which sensors need new firmware by colouring joints on a body model, with pictures for the
 * hub and the single-wire sensor. YTsensorMap builds the layout, loads the body template into its
 * SensorMapView and passes sensor states on to it. The view keeps them by sensor id and recolours
 * the joints on each new state, using the solver's sensor-to-joint map.
 */
#include "app/tools/firmware/ytsensormap.h"

#include "ui_ytsensormap.h"

#include "app/actorsetup/sensormap/mapnodes.h"
#include "resources/modeltemplate/modeltemplate_resources.h"
#include "resources/upgrade/upgrade_resources.h"
#include "zucore/solver/coresolver.h"
#include "zucore/solver/joinsensormap.h"

#include <QEvent>
#include <QPixmap>

#include <vector>

// ---- the body map ----

SensorMapView::SensorMapView(QWidget* parent)
    : ModelView(parent)
{}

// Sets each bone's ratio to 0 as it joins the scene, the same value clearStates() goes back to.
void SensorMapView::onNodeAdded(QGraphicsItem* node)
{
    if (auto* n = dynamic_cast<NodeBase*>(node); n && n->isA(QStringLiteral("BoneNode")))
        static_cast<BoneNode*>(n)->setRatio(0);
    ModelView::onNodeAdded(node);
}

void SensorMapView::setSensorState(uint8_t sensorId, bool needsUpdate)
{
    states_.insert(sensorId, needsUpdate);
    refreshLevels();
}

// refreshLevels() touches only joints of sensors still in states_, so the nodes must be reset here
// or old colours would stay.
void SensorMapView::clearStates()
{
    states_.clear();
    for (BoneNode* node : boneNodes())
        node->setRatio(0);
}

void SensorMapView::refreshLevels()
{
    zucore::solver::JoinSensorMap::SensorMap map;
    if (zucore::solver::JoinSensorMap* join = zucore::solver::CoreSolver::instance().joinSensorMap(1)) {
        if (join->sensorMap().empty())
            join->updateSensorMap();
        // A copy, so the automatic mapping below works on this local map and not on the solver's
        // own.
        map = join->sensorMap();
    }
    std::vector<uint8_t> ids;
    for (auto it = states_.cbegin(); it != states_.cend(); ++it)
        ids.push_back(it.key());
    zucore::solver::CoreSolver::autoMapSensors(ids, map);
    for (auto it = states_.cbegin(); it != states_.cend(); ++it) {
        // A sensor without a joint in the map is skipped and stays uncoloured, though its state is
        // kept.
        const auto joint = map.find(it.key());
        if (joint == map.end())
            continue;
        // Node numbers are one above the map's joint numbers: joint 0 is drawn by boneNode(1).
        if (BoneNode* node = boneNode(joint->second + 1))
            node->setLevel(it.value() ? 1 : 3);
    }
    viewport()->update();
}

// ---- the panel ----

YTsensorMap::YTsensorMap(QWidget* parent)
    : QWidget(parent)
    , ui_(new Ui::YTsensorMap)
{
    // The template and pictures have resource paths, so both resource sets are registered before
    // anything loads from them.
    initModelTemplateResources();
    initUpgradeResources();
    ui_->setupUi(this);
    view_ = new SensorMapView(ui_->mapContainer);
    view_->loadTemplate(QStringLiteral("://resource/modeltemplate/VerticalSorbelFullBody.xml"));
    ui_->hubLabel->setPixmap(QPixmap(QStringLiteral(":/wizard/resources/wizard/hub.png")));
    ui_->singleLabel->setPixmap(QPixmap(QStringLiteral(":/wizard/resources/wizard/single1.png")));
    setHubState(Neutral);
    // Has to follow setHubState(Neutral), whose empty path clears this label.
    ui_->hubStateLabel->setPixmap(QPixmap(statePicture(Neutral, true)));
    setSingleWireState(Neutral);
    ui_->mapContainer->setFixedSize(250, 400);
    view_->setGeometry(ui_->mapContainer->rect());
}

// Only ui_ is deleted by hand; view_ is a child of the map container and goes with the widget
// tree.
YTsensorMap::~YTsensorMap()
{
    delete ui_;
}

QString YTsensorMap::statePicture(int state, bool singleWire)
{
    switch (state) {
    case NeedsUpdate:
        return QStringLiteral(":/pic/resources/pic/update_state_need.png");
    case UpToDate:
        return QStringLiteral(":/pic/resources/pic/update_state_noneed.png");
    case Neutral:
        return singleWire ? QStringLiteral(":/wizard/resources/wizard/single2.png") : QString();
    default:
        return QString();
    }
}

void YTsensorMap::setHubState(int state)
{
    hubState_ = state;
    const QString path = statePicture(state, false);
    ui_->hubStateLabel->setPixmap(path.isEmpty() ? QPixmap() : QPixmap(path));
}

void YTsensorMap::setSingleWireState(int state)
{
    singleWireState_ = state;
    const QString path = statePicture(state, true);
    ui_->singleStateLabel->setPixmap(path.isEmpty() ? QPixmap() : QPixmap(path));
}

// Reads the label itself, not hubState_.
bool YTsensorMap::hubStateShown() const
{
    return !ui_->hubStateLabel->pixmap(Qt::ReturnByValue).isNull();
}

void YTsensorMap::setSensorState(uint8_t sensorId, bool needsUpdate)
{
    view_->setSensorState(sensorId, needsUpdate);
}

// Sensor 161 also has its own picture, so both places are updated.
void YTsensorMap::markSensorUpToDate(uint8_t sensorId)
{
    if (sensorId == kSingleWireSensor)
        setSingleWireState(UpToDate);
    view_->setSensorState(sensorId, false);
}

void YTsensorMap::clearSensorStates()
{
    view_->clearStates();
}

void YTsensorMap::refreshLevels()
{
    view_->refreshLevels();
}

void YTsensorMap::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        ui_->retranslateUi(this);
    QWidget::changeEvent(event);
}

void YTsensorMap::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    view_->setGeometry(ui_->mapContainer->rect());
}
