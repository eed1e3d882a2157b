/*
 * Shows which joints of the current actor carry a sensor and offers the work modes those joints
 * complete. A refresh collects the joints from the actor, shows or hides the bones of the drawing,
 * then rebuilds the combo box. The chosen mode is read back by matching the shown text against the
 * table of translated names, so the table and the box must change language together.
 */
#include "harvester/sensormap.h"

#include <QVBoxLayout>
#include <cstring>

#include "app/actorsetup/sensormap/mapnodes.h"
#include "app/actorsetup/sensormap/sensorlistview.h"
#include "ui_sensormap.h"
#include "zucore/solver/actorsolver.h"
#include "zucore/solver/coresolver.h"
#include "zucore/solver/joinsensormap.h"

using namespace zucore::solver;

namespace {

// The order of the list, which puts the right arm (4) beside the left (0); 5, the unknown mode, is
// not offered.
const int kModeOrder[5] = {0, 4, 1, 2, 3};

}  // namespace

SensorMap::SensorMap(RawFileOperator* converter, QWidget* parent)
    : QWizardPage(parent)
    , ui_(new Ui::SensorMap)
{
    // The placement is read from the actor itself, which the candidate page may have changed.
    (void)converter;
    ui_->setupUi(this);
    translateModeNames();
    auto* layout = new QVBoxLayout(ui_->drawingArea);
    layout->setContentsMargins(0, 0, 0, 0);
    view_ = new SensorListView(ui_->drawingArea);
    layout->addWidget(view_);
}

SensorMap::~SensorMap()
{
    delete ui_;
}

SensorListView* SensorMap::view() const
{
    if (!drawingLoaded_) {
        drawingLoaded_ = true;
        view_->loadTemplate(QStringLiteral("://resource/modeltemplate/VerticalSorbelFullBody.xml"));
    }
    return view_;
}

void SensorMap::initializePage()
{
    view();
}

void SensorMap::onRefrenshSensorMapCombox(Actor* actor)
{
    std::memset(visible_, 0, sizeof visible_);
    joints_.clear();
    if (JoinSensorMap* map = CoreSolver::instance().joinSensorMap(1)) {
        if (map->jointMap().empty())
            map->updateJointMap();
        // The bounds keep the joint usable as an index into visible_, which has 167 entries, 0 to
        // 166.
        for (const auto& entry : map->jointMap())
            if (actor && entry.first >= 0 && entry.first < 167 &&
                ActorSolver::instance().getSensorId(entry.first, actor) != 0)
                joints_.append(entry.first);
    }
    for (int j : joints_)
        visible_[j] = 1;
    for (BoneNode* node : view()->boneNodes()) {
        // Bone ids run one above joint numbers: bone 1 is joint 0, while bone 0 gives -1 and is
        // hidden.
        const int joint = node->boneId() - 1;
        node->setVisible(joint >= 0 && joint < 167 && visible_[joint]);
    }

    ui_->comboBox->clear();
    // The modes the sensors complete where they sit now: the user may have moved sensors of
    // the automatic placement on the candidate page.
    const std::vector<int> bound(joints_.begin(), joints_.end());
    for (int mode : kModeOrder)
        if (CoreSolver::isCombinationComplete(bound, mode))
            ui_->comboBox->addItem(modeNames_.value(mode));
    const int deduced = CoreSolver::combinationModeOf(bound);
    // With mode 5 nothing is preselected here and the box keeps its own current entry.
    if (deduced != 5)
        ui_->comboBox->setCurrentText(modeNames_.value(deduced));
}

int SensorMap::workMode() const
{
    const QString text = ui_->comboBox->currentText();
    for (auto it = modeNames_.constBegin(); it != modeNames_.constEnd(); ++it)
        if (it.value() == text && !text.isEmpty())
            return it.key();
    // 0 is also the key of the left arm, so a caller cannot tell a missing match from that mode.
    return 0;
}

QString SensorMap::workModeText() const
{
    return ui_->comboBox->currentText();
}

QStringList SensorMap::modeTexts() const
{
    QStringList out;
    for (int i = 0; i < ui_->comboBox->count(); ++i)
        out << ui_->comboBox->itemText(i);
    return out;
}

QVector<int> SensorMap::shownJoints() const
{
    QVector<int> out;
    for (BoneNode* node : view()->boneNodes())
        if (node->isVisible())
            out << node->boneId() - 1;
    std::sort(out.begin(), out.end());
    return out;
}

void SensorMap::translateModeNames()
{
    modeNames_ = {{0, tr("Single arm(Left)")}, {4, tr("Single arm(Right)")}, {1, tr("Upper body")},
        {2, tr("Full body")}, {3, tr("Lower body")}, {5, tr("Unknown mode")}};
}

void SensorMap::onLanguageChanged()
{
    setWindowTitle(QStringLiteral("WizardPage"));
    setSubTitle(tr("Sensor Map"));
    ui_->label->setText(tr("work mode:"));
    // The language arrives after the page is built: the listed modes follow it.
    const QMap<int, QString> before = modeNames_;
    translateModeNames();
    for (int i = 0; i < ui_->comboBox->count(); ++i) {
        // The old text leads back to its mode; the default is -1 because 0 is a real mode.
        const int mode = before.key(ui_->comboBox->itemText(i), -1);
        if (mode >= 0)
            ui_->comboBox->setItemText(i, modeNames_.value(mode));
    }
}
