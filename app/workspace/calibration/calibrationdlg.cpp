/*
 * Turns facts about the chosen actors into ticked or disabled pose boxes, then runs the
 * calibration with the ticked ones. Both exec calls store the actors and go through setUp before
 * the event loop starts, so the boxes are ready when the dialog appears. selectedPoses reads the
 * boxes when Next is pressed, and the resulting list goes to a CalibratingDlg nested inside this
 * dialog's own exec. The dialog is also an observer of the actors manager from construction to
 * destruction, so an actor removed meanwhile drops out of actors_.
 */
#include "app/workspace/calibration/calibrationdlg.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPixmap>
#include <QShortcut>

#include <algorithm>

#include "app/workspace/calibration/calibratingdlg.h"
#include "resources/calibration/calibration_resources.h"
#include "ui_calibrationpossel.h"

// The comma expression registers the pictures before the form object is created, so setupUi can
// already load them from the resource paths.
CalibrationDlg::CalibrationDlg(CalibrationServices& services, QWidget* parent)
    : QDialog(parent), services_(services), ui_((initCalibrationResources(), new Ui::CalibrationPosSel))
{
    ui_->setupUi(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    ui_->next->setFocus();
    upKey_ = new QShortcut(QKeySequence(Qt::Key_Up), this);
    connect(upKey_, &QShortcut::activated, this, &CalibrationDlg::on_next_clicked);
    services_.addActorsDelegate(this);
}

CalibrationDlg::~CalibrationDlg() { services_.removeActorsDelegate(this); }

int CalibrationDlg::execForActors(const QList<Actor*>& actors)
{
    actors_ = actors;
    setUp();
    return exec();
}

int CalibrationDlg::execForActor(Actor* actor)
{
    actors_.append(actor);
    setUp();
    return exec();
}

void CalibrationDlg::setUp()
{
    setupSteadyPose();
    setupBodyPoses();
    setupPosePictures();
}

// The steady pose needs every actor to have sensor type 1; one other type, or an empty list,
// disables it. It starts ticked if at least one actor is uncalibrated: with one calibrated and one
// not, the box is on. The select button drives the box just in the enabled case.
void CalibrationDlg::setupSteadyPose()
{
    bool allKova = !actors_.isEmpty();
    bool anyUncalibrated = false;
    for (Actor* a : actors_) {
        if (services_.sensorType(a) != 1) allKova = false;
        if (!services_.isCalibrated(a)) anyUncalibrated = true;
    }
    if (allKova) {
        ui_->GPose->setEnabled(true);
        ui_->GPose->setChecked(anyUncalibrated);
        connect(ui_->selectButton, &QPushButton::toggled, ui_->GPose, &QCheckBox::setChecked);
    } else {
        ui_->GPose->setEnabled(false);
        ui_->GPose->setChecked(false);
    }
}

// The pose codes double as part numbers for hasSensorsForPart, so TPose asks for part 0 and SPose
// for part 2. A single actor lacking the sensors disables that pose for the whole group, because a
// run takes all actors through the same poses.
void CalibrationDlg::setupBodyPoses()
{
    auto allHave = [this](int part) {
        for (Actor* a : actors_)
            if (!services_.hasSensorsForPart(part, a)) return false;
        return true;
    };
    if (allHave(TPose)) {
        connect(ui_->selectButton, &QPushButton::toggled, ui_->TPose, &QCheckBox::setChecked);
    } else {
        ui_->TPose->setChecked(false);
        ui_->TPose->setEnabled(false);
    }
    // Disabled, so the user can't untick this pose directly, yet setChecked still works on a
    // disabled box and the select button can clear it. That is one way to reach Next with nothing
    // ticked.
    ui_->APose->setEnabled(false);
    ui_->APose->setChecked(true);
    connect(ui_->selectButton, &QPushButton::toggled, ui_->APose, &QCheckBox::setChecked);
    if (allHave(SPose)) {
        connect(ui_->selectButton, &QPushButton::toggled, ui_->SPose, &QCheckBox::setChecked);
    } else {
        ui_->SPose->setChecked(false);
        ui_->SPose->setEnabled(false);
    }
}

void CalibrationDlg::setupPosePictures()
{
    int rank = 2;  // 0 single arm, 1 upper body, 2 full body
    for (Actor* a : actors_) {
        // The least equipped actor decides for the group. Modes 2 and 1 give rank min(2, 1) = 1,
        // the upper-body pictures; adding an actor with mode 4 brings it to 0, the single-arm T
        // picture. At rank 2 the form's own pictures stay.
        const int mode = services_.combinationMode(a);
        rank = std::min(rank, (mode == 0 || mode == 4) ? 0 : mode == 1 ? 1 : 2);
    }
    if (rank == 2) return;
    ui_->SPose->setChecked(false);
    ui_->SPose->setEnabled(false);
    ui_->TPoseLabel->setPixmap(QPixmap(rank == 0 ? QStringLiteral(":/pic/resources/pic/singleArmT-Pos.png")
                                                 : QStringLiteral(":/pic/resources/pic/upbodyT-Pos.png")));
    ui_->APoseLabel->setPixmap(QPixmap(QStringLiteral(":/pic/resources/pic/upbodyA-Pos.png")));
}

QList<int> CalibrationDlg::selectedPoses() const
{
    QList<int> poses;
    if (ui_->GPose->isChecked()) poses << SteadyPose;
    if (ui_->APose->isChecked()) poses << APose;
    if (ui_->TPose->isChecked()) poses << TPose;
    if (ui_->SPose->isChecked()) poses << SPose;
    return poses;
}

void CalibrationDlg::on_next_clicked()
{
    const QList<int> poses = selectedPoses();
    if (poses.isEmpty()) {
        services_.messageBox(tr("No Pose selected."), 0);
        return;
    }
    // Hides this dialog and ends its exec loop, but exec returns to the caller only after this
    // slot does. The object therefore outlives the nested run, which uses it as parent and reads
    // its position and actors.
    close();
    CalibratingDlg run(services_, this);
    run.move(pos());
    run.execForPoses(actors_, poses);
}

void CalibrationDlg::on_selectButton_toggled(bool checked)
{
    ui_->selectButton->setText(checked ? tr("Deselect all") : tr("Select all"));
}

void CalibrationDlg::on_selectButton_clicked() {}

// Posts an Enter key press to the dialog, which QDialog answers by clicking its default button.
// The event must come from the heap, since postEvent takes ownership and delivers it later.
void CalibrationDlg::OnDialgAccepted()
{
    QCoreApplication::postEvent(this, new QKeyEvent(QEvent::KeyPress, Qt::Key_Enter, Qt::NoModifier, QString()));
}

// Once the last actor is gone there is nothing to calibrate, so the dialog closes. Actors outside
// the selection are ignored.
void CalibrationDlg::actorRemoving(Actor* actor, zucore::solver::ActorsManagerBase* /*list*/)
{
    if (!actors_.contains(actor)) return;
    actors_.removeAll(actor);
    if (actors_.isEmpty()) close();
}
