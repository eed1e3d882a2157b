/*
 * Shows one actor as a row of widgets and passes the user's choices to the solver, the application
 * object or the actor's device. The constructor builds different controls for file and device
 * actors, fills the boxes and then registers for callbacks; detach() undoes the registrations and
 * drops the actor pointer. Box changes travel through setDimension and onChangeSensorCombination,
 * and the boxes are refilled with those signals disconnected, so a refresh is not taken for a
 * choice. An actor can disappear while its row still exists, so many methods first ask
 * listedActor().
 */
#include "app/actorsetup/actoritem.h"

#include "resources/actorsetup/actorsetup_resources.h"
#include "zucore/solver/actor.h"
#include "zucore/solver/params/actorparamfile.h"
#include "zucore/solver/actorsmanager.h"
#include "zusdk/actorhandle.h"
#include "zusdk/zuuimanager.h"

#include <QAction>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegExp>
#include <QRegExpValidator>
#include <QSignalBlocker>

namespace {

// Combination modes in the order the box offers them; 5 (none) is never offered.
constexpr int kOfferedModes[] = {0, 4, 1, 2, 3};
constexpr int kNoMode = 5;

}  // namespace

// Fills the same twelve slots in the same order as solverDimensions, already in metres: 0.1595 is
// the head and the two 0.4187 entries are the upper and lower leg.
ActorItem::BoneDimensions ActorItem::builtInDimensions()
{
    BoneDimensions d;
    const float values[12] = {
        0.1595f, 0.0947f, 0.5584f, 0.32f, 0.265f, 0.26f, 0.175f, 0.185f, 0.4187f, 0.4187f, 0.0769f, 0.25f};
    for (int i = 0; i < 12; ++i)
        d.values[i] = values[i];
    return d;
}

ActorItem::BoneDimensions ActorItem::solverDimensions(const BodySegmentLengths& l)
{
    // The order is what ties a length to its segment: a swapped pair would still compile and give
    // one segment the other's length.
    const double cm[12] = {l.head, l.neck, l.body, l.shoulderWidth, l.upperArm, l.forearm, l.palm, l.hipWidth,
        l.upperLeg, l.lowerLeg, l.heelHeight, l.footLength};
    BoneDimensions d;
    // A palm of 17.5 cm becomes 0.175. The division is done in double and narrowed afterwards.
    for (int i = 0; i < 12; ++i)
        d.values[i] = static_cast<float>(cm[i] / 100.0);
    return d;
}

// Translated anew at each call, so a kept result goes stale when the language changes. Codes
// outside 0 to 4, kNoMode among them, get the default text.
QString ActorItem::modeText(int code)
{
    switch (code) {
    case 0:
        return tr("Single arm(Left)");
    case 4:
        return tr("Single arm(Right)");
    case 1:
        return tr("Upper body");
    case 2:
        return tr("Full body");
    case 3:
        return tr("Lower body");
    default:
        return tr("Unknown mode");
    }
}

// The name, body size and rename controls come first, the rest depends on the actor's kind. A null
// actor has family -1 and matches neither branch. Buttons and menu entries are created without
// text, which retranslateUi() fills in once they exist. Registration comes last, so no callback
// from those objects meets a half-built row.
ActorItem::ActorItem(Actor* actor, QWidget* parent)
    : QWidget(parent)
    , actor_(actor)
    , fileActor_(actor && actor->kind() == Actor::FileKind)
    , family_(actor ? actor->sensorType() : -1)
{
    initActorSetupResources();
    layout_ = new QHBoxLayout(this);
    nameLabel_ = new QLabel(this);
    nameLabel_->setObjectName(QStringLiteral("actorName"));
    nameLabel_->setMinimumWidth(60);
    nameLabel_->setMaximumWidth(60);
    if (actor_)
        nameLabel_->setText(QString::fromLocal8Bit(actor_->name().c_str()));
    layout_->addWidget(nameLabel_);
    tieToRecording(nameLabel_);

    bodyDim_ = new QComboBox(this);
    bodyDim_->setObjectName(QStringLiteral("bodyDim"));
    bodyDim_->setMaximumWidth(100);
    bodyDim_->setMinimumWidth(130);
    layout_->addWidget(bodyDim_);
    tieToRecording(bodyDim_);
    // Filled before it is connected: the first item added to an empty box becomes current, and
    // with the link in place that would run setDimension(0), which for a listed device actor
    // overwrites the stored size with an empty name.
    fillBodySizes();
    connectBodySizes();

    menu_ = new QMenu(this);
    menu_->setToolTipsVisible(true);
    tieToRecording(addEntry(RenameEntry, &ActorItem::editActorName));

    zucore::solver::ActorSolver& solver = zucore::solver::ActorSolver::instance();
    if (actor_ && fileActor_) {
        // A file actor's defaults are the dimensions the solver holds when the row is made, so
        // choosing entry 0 later brings these back.
        defaults_ = solver.boneDimensions(actor_);
        if (family_ == 1) {
            normalPicture_ = QPixmap(QStringLiteral(":/pic/resources/pic/actor_sorbel_up.png"));
            selectedPicture_ = QPixmap(QStringLiteral(":/pic/resources/pic/actor_sorbel_down.png"));
        } else if (family_ == 0) {
            normalPicture_ = QPixmap(QStringLiteral(":/pic/resources/pic/actor_legacy_up.png"));
            selectedPicture_ = QPixmap(QStringLiteral(":/pic/resources/pic/actor_legacy_down.png"));
        }
        pictureLabel_ = new QLabel(this);
        pictureLabel_->setObjectName(QStringLiteral("actorIcon"));
        pictureLabel_->setPixmap(normalPicture_);
        pictureLabel_->setMinimumSize(normalPicture_.size());
        pictureLabel_->setMaximumSize(normalPicture_.size());
        // Layout positions shift with each insertion: the picture takes 0 and moves the name to 1,
        // so the zero button inserted at 2 lands between the name and the body size box.
        layout_->insertWidget(0, pictureLabel_);
        zeroButton_ = new QPushButton(this);
        zeroButton_->setFixedSize(40, 25);
        connect(zeroButton_, &QPushButton::clicked, this, &ActorItem::zeroActor);
        layout_->insertWidget(2, zeroButton_);
        addEntry(ZeroEntry, &ActorItem::zeroActor);
    } else if (actor_ && actor_->kind() == Actor::DeviceKind && (family_ == 0 || family_ == 1)) {
        defaults_ = builtInDimensions();
        solver.setBoneDimensions(defaults_, actor_);
        // Runs after the built-in dimensions were sent, so when no usable size is stored the actor
        // simply stays on them. It searches the box by name, which is why the box must already be
        // filled.
        restoreBodySize();
        zeroButton_ = new QPushButton(this);
        zeroButton_->setMinimumWidth(40);
        zeroButton_->setMaximumWidth(40);
        connect(zeroButton_, &QPushButton::clicked, this, &ActorItem::zeroActor);
        layout_->insertWidget(1, zeroButton_);
        addEntry(ZeroEntry, &ActorItem::zeroActor);

        calibrateButton_ = new QPushButton(this);
        calibrateButton_->setMinimumWidth(40);
        calibrateButton_->setMaximumWidth(40);
        connect(calibrateButton_, &QPushButton::clicked, this, &ActorItem::calibrateActor);
        layout_->insertWidget(2, calibrateButton_);
        tieToRecording(calibrateButton_);
        tieToRecording(addEntry(CalibrateEntry, &ActorItem::calibrateActor));

        combination_ = new QComboBox(this);
        combination_->setObjectName(QStringLiteral("combinationMode"));
        combination_->setMinimumWidth(130);
        layout_->addWidget(combination_);
        tieToRecording(combination_);
        // This table gives buildCombinationList its labels and lets onChangeSensorCombination turn
        // a label back into a code, so it is filled before either can run.
        for (int code : {0, 1, 2, 3, 4, kNoMode})
            modeTexts_.insert(code, modeText(code));
        buildCombinationList();
        connectCombination();

        // Sleep and Disconnect share one slot, which picks the command by family. Of these four
        // entries, Reconnect alone is disabled while recording.
        if (family_ == 0) {
            addEntry(SleepEntry, &ActorItem::sleepActor);
            addEntry(PowerOffEntry, &ActorItem::powerOffActor);
        } else {
            addEntry(DisconnectEntry, &ActorItem::sleepActor);
            tieToRecording(addEntry(ReconnectEntry, &ActorItem::reconnectActor));
        }
    }
    retranslateUi();

    if ((registeredBodies_ = bodies()))
        registeredBodies_->addDelegate(this);
    solver.addSolvingFactorsListener(this);
    registeredSolver_ = true;
    if ((registeredApp_ = ZUApplication::instance()))
        registeredApp_->addDelegate(this);
}

ActorItem::~ActorItem()
{
    detach();
}

// Can run twice for one row: when the list drops it and again from the destructor. The cleared
// flag and pointers make the second run harmless. With actor_ null, listedActor() returns null, so
// a row waiting for its deletion no longer acts on its actor.
void ActorItem::detach()
{
    if (registeredSolver_)
        zucore::solver::ActorSolver::instance().removeSolvingFactorsListener(this);
    registeredSolver_ = false;
    // The host may have gone first at exit; then there is nothing left to unregister from.
    ZUApplication* app = ZUApplication::instance();
    if (registeredBodies_ && app == registeredApp_ && app && app->bodyDimensionManager() == registeredBodies_)
        registeredBodies_->removeDelegate(this);
    registeredBodies_ = nullptr;
    if (registeredApp_ && app == registeredApp_)
        registeredApp_->removeDelegate(this);
    registeredApp_ = nullptr;
    actor_ = nullptr;
    if (editor_)
        editor_->deleteLater();
}

BodyDimensionManager* ActorItem::bodies() const
{
    ZUApplication* app = ZUApplication::instance();
    return app ? app->bodyDimensionManager() : nullptr;
}

// The stored pointer is only compared, not followed, so the test also works after the actor was
// deleted. The answer holds for the moment: ask again after anything that runs an event loop, as
// setDimension does after its message box.
ActorItem::Actor* ActorItem::listedActor() const
{
    if (!actor_)
        return nullptr;
    zucore::solver::ActorsManager& list = zucore::solver::ActorsManager::instance();
    for (int i = 0; i < list.actorCount(); ++i)
        if (list.actorAt(i) == actor_)
            return actor_;
    return nullptr;
}

bool ActorItem::isRecording() const
{
    ZUApplication* app = ZUApplication::instance();
    return app && app->recordState() == 1;
}

// The widget is the connection's context object, so Qt drops the link when the widget is destroyed
// and the lambda cannot run on a dead pointer.
void ActorItem::tieToRecording(QWidget* widget)
{
    connect(this, &ActorItem::onBeginRecord, widget, [widget] { widget->setEnabled(false); });
    connect(this, &ActorItem::onEndRecord, widget, [widget] { widget->setEnabled(true); });
}

void ActorItem::tieToRecording(QAction* action)
{
    connect(this, &ActorItem::onBeginRecord, action, [action] { action->setEnabled(false); });
    connect(this, &ActorItem::onEndRecord, action, [action] { action->setEnabled(true); });
}

// The key stored in entries_ is how retranslateUi() finds the action to give it its text. Adding
// the same key twice would leave both actions in the menu but only the later one in the map.
QAction* ActorItem::addEntry(Entry e, void (ActorItem::*slot)())
{
    QAction* action = menu_->addAction(QString());
    connect(action, &QAction::triggered, this, slot);
    entries_.insert(e, action);
    return action;
}

void ActorItem::retranslateUi()
{
    nameLabel_->setToolTip(tr("Actor Name"));
    bodyDim_->setToolTip(tr("Body size"));
    {
        const QSignalBlocker block(bodyDim_);
        if (bodyDim_->count() > 0)
            bodyDim_->setItemText(0, tr("Default body size"));
    }
    if (zeroButton_) {
        zeroButton_->setText(fileActor_ ? tr("Zero") : tr("Z"));
        zeroButton_->setToolTip(tr("Zero out error"));
    }
    if (calibrateButton_) {
        calibrateButton_->setText(tr("C"));
        calibrateButton_->setToolTip(tr("Calibrate"));
    }
    if (combination_) {
        combination_->setToolTip(tr("Sensor Combination Mode"));
        // The lookup table and the box labels must change together. If one kept the old language,
        // onChangeSensorCombination would find no match for the chosen text and ignore the choice.
        for (auto it = modeTexts_.begin(); it != modeTexts_.end(); ++it)
            it.value() = modeText(it.key());
        // Changing the current item's label makes the box emit currentTextChanged, which would
        // send the mode to the solver as if the user had picked it.
        const QSignalBlocker block(combination_);
        for (int i = 0; i < combination_->count(); ++i)
            combination_->setItemText(i, modeText(combination_->itemData(i).toInt()));
    }
    const QMap<Entry, QString> texts = {
        {RenameEntry, tr("Rename")},
        {ZeroEntry, tr("Zero")},
        {CalibrateEntry, tr("Calibrate")},
        {SleepEntry, tr("Sleep")},
        {PowerOffEntry, tr("Power off")},
        {DisconnectEntry, tr("Disconnect")},
        {ReconnectEntry, tr("Reconnect")},
    };
    for (auto it = entries_.cbegin(); it != entries_.cend(); ++it) {
        it.value()->setText(texts.value(it.key()));
        if (it.key() == ZeroEntry)
            it.value()->setToolTip(tr("Zero out error"));
    }
    if (editor_)
        editor_->setToolTip(tr("Actor name can only contain letters, Numbers, and underscores"));
}

void ActorItem::showName(const QString& name)
{
    nameLabel_->setText(name);
}

// A device actor's row has no picture, so there only the flag changes.
void ActorItem::setSelectedLook(bool selected)
{
    if (selected == selectedLook_)
        return;
    selectedLook_ = selected;
    if (pictureLabel_)
        pictureLabel_->setPixmap(selected ? selectedPicture_ : normalPicture_);
}

// ---- body size

void ActorItem::fillBodySizes()
{
    // Entry 0 is the default and profile i of the manager sits at i + 1. The other body size
    // methods convert with this offset, so the box must keep the manager's order.
    bodyDim_->clear();
    bodyDim_->addItem(tr("Default body size"));
    if (BodyDimensionManager* m = bodies())
        for (BodyDimension* profile : m->bodyDimensions())
            bodyDim_->addItem(profile->name());
}

void ActorItem::connectBodySizes()
{
    bodySizeLink_ =
        connect(bodyDim_, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &ActorItem::setDimension);
}

void ActorItem::applyDimensions(const BoneDimensions& dims)
{
    if (listedActor())
        zucore::solver::ActorSolver::instance().setBoneDimensions(dims, actor_);
}

// Takes a choice in three steps: the calibration advice for a device actor, the stored name, then
// the dimensions for the solver. An emptied box reports index -1, which is ignored.
void ActorItem::setDimension(int index)
{
    if (!listedActor() || index < 0)
        return;
    if (!fileActor_) {
        ZUApplication* app = ZUApplication::instance();
        if (ZUUIManager* ui = app ? app->uiManager() : nullptr)
            ui->rememberedMessageBox(QStringLiteral("ActorItem::setDimension"),
                tr("If you change the actor's body size, we suggest you do the calibration again."), 0,
                ui->mainWindow());
        if (!listedActor())
            return;  // the row left the list while the box was open
    }
    rememberBodySize(index);
    if (index == 0) {
        applyDimensions(defaults_);
        return;
    }
    BodyDimensionManager* m = bodies();
    const QList<BodyDimension*> profiles = m ? m->bodyDimensions() : QList<BodyDimension*>();
    // Entry 3 uses profile 2. An index beyond the manager's current list sends nothing.
    if (index <= profiles.size())
        applyDimensions(solverDimensions(*profiles.at(index - 1)->lengths()));
}

// The default is stored as an empty name instead of its label, because the label is translated and
// could not be found again in another language.
void ActorItem::rememberBodySize(int index)
{
    ZUApplication* app = ZUApplication::instance();
    zucore::solver::ActorParamFile* file = app ? app->actorParameters() : nullptr;
    if (!file || fileActor_ || !listedActor())
        return;
    file->beginWrite(actor_);
    file->setString(QStringLiteral("BodySize"), index > 0 ? bodyDim_->itemText(index) : QString());
    file->endWrite();
}

void ActorItem::restoreBodySize()
{
    ZUApplication* app = ZUApplication::instance();
    zucore::solver::ActorParamFile* file = app ? app->actorParameters() : nullptr;
    if (!file || fileActor_ || !actor_)
        return;
    QString name;
    file->beginRead(actor_);
    const bool stored = file->getString(QStringLiteral("BodySize"), name);
    file->endRead();
    // The size is looked up by name, so it is still found when profiles have changed places. A
    // name that no longer exists gives -1 and ends the restore.
    const int index = stored && !name.isEmpty() ? bodyDim_->findText(name) : -1;
    if (index <= 0)
        return;
    BodyDimensionManager* m = bodies();
    const QList<BodyDimension*> profiles = m ? m->bodyDimensions() : QList<BodyDimension*>();
    if (index > profiles.size())
        return;
    // No question: the user chose this size for the hub before.
    const QSignalBlocker quiet(bodyDim_);
    bodyDim_->setCurrentIndex(index);
    // With the box's signals blocked setDimension does not run, so the lengths are sent from here.
    zucore::solver::ActorSolver::instance().setBoneDimensions(
        solverDimensions(*profiles.at(index - 1)->lengths()), actor_);
}

// Appending keeps the i + 1 rule as long as the manager also puts a new profile last. The current
// choice stays, so the solver is not told.
void ActorItem::OnBodyDimensionAdded(BodyDimension* profile)
{
    if (!listedActor() || !profile)
        return;
    const QSignalBlocker block(bodyDim_);
    bodyDim_->addItem(profile->name());
}

void ActorItem::OnBodyDimensionRemoved(BodyDimension*)
{
    if (!listedActor())
        return;
    // Taken before the refill, which clears the box and leaves entry 0 current.
    const QString chosen = bodyDim_->currentText();
    disconnect(bodySizeLink_);
    fillBodySizes();
    connectBodySizes();
    // A profile that still exists is selected again by name. If it is gone, entry 0 is already
    // current and no index change would be signalled, so setDimension(0) is called directly to put
    // the actor back on its defaults.
    const int at = bodyDim_->findText(chosen, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (at >= 0)
        bodyDim_->setCurrentIndex(at);
    else
        setDimension(0);
}

void ActorItem::OnBodyDimensionChanged(BodyDimension* profile)
{
    BodyDimensionManager* m = bodies();
    if (!listedActor() || !profile || !m)
        return;
    // An unknown profile gives -1 + 1 = 0, which is the default entry's position, and is rejected
    // with it.
    const int p = m->bodyDimensions().indexOf(profile) + 1;
    if (p <= 0 || p >= bodyDim_->count())
        return;
    {
        const QSignalBlocker block(bodyDim_);
        bodyDim_->setItemText(p, profile->name());
    }
    // New lengths matter to this actor only if the profile is its current choice. They bypass
    // setDimension, so the calibration message does not appear.
    if (p == bodyDim_->currentIndex())
        applyDimensions(solverDimensions(*profile->lengths()));
}

// ---- combination mode

void ActorItem::buildCombinationList()
{
    zucore::solver::ActorSolver& solver = zucore::solver::ActorSolver::instance();
    // The caller must keep currentTextChanged unconnected here, since clearing and refilling
    // changes the current text and would set modes nobody chose. The constructor connects after
    // the first build, combinationModeChanged disconnects around later ones.
    combination_->clear();
    if (!listedActor())
        return;
    // Position and code differ: if the solver accepts all five modes, code 4 is entry 1. The code
    // therefore travels as item data, which findData searches below.
    for (int code : kOfferedModes)
        if (solver.matchesCombinationMode(code, actor_))
            combination_->addItem(modeTexts_.value(code), code);
    const int mode = solver.sensorCombinationMode(actor_);
    if (mode != kNoMode) {
        const int at = combination_->findData(mode);
        if (at >= 0)
            combination_->setCurrentIndex(at);
    }
}

void ActorItem::connectCombination()
{
    combinationLink_ =
        connect(combination_, &QComboBox::currentTextChanged, this, &ActorItem::onChangeSensorCombination);
}

// The box reports a label, so the code is found by searching the table backwards. This needs a
// different text for each mode in every language, as the lowest matching code wins. An empty text
// matches none.
void ActorItem::onChangeSensorCombination(QString text)
{
    if (!listedActor())
        return;
    for (auto it = modeTexts_.cbegin(); it != modeTexts_.cend(); ++it) {
        if (it.key() == kNoMode || it.value() != text)
            continue;
        zucore::solver::ActorSolver::instance().setSensorCombinationMode(it.key(), actor_);
        return;
    }
}

// The mode passed in is not used: the rebuild asks the solver for the offered modes and the
// current one. Calls about other actors, or for a row without the box, are dropped.
void ActorItem::combinationModeChanged(int, Actor* actor)
{
    if (!listedActor() || actor != actor_ || !combination_)
        return;
    disconnect(combinationLink_);
    buildCombinationList();
    connectCombination();
}

// ---- recording

void ActorItem::OnBeginRecord(const QString&)
{
    emit onBeginRecord();
}

void ActorItem::OnEndRecord(const QString&)
{
    emit onEndRecord();
}

// ---- name

void ActorItem::mouseDoubleClickEvent(QMouseEvent* event)
{
    event->accept();
    // A double click does not pass through the Rename entry, which recording disables, so the
    // state is checked here.
    if (!isRecording())
        editActorName();
}

void ActorItem::contextMenuEvent(QContextMenuEvent* event)
{
    event->accept();
    menu_->exec(event->globalPos());
}

// The editor is not part of the layout; it is laid over the name label by copying its geometry. An
// editor that is still open is replaced.
void ActorItem::editActorName()
{
    if (!listedActor())
        return;
    if (editor_)
        editor_->deleteLater();
    auto* editor = new QLineEdit(this);
    // The pattern also admits spaces and an empty text; changeActorName trims the former and
    // refuses the latter.
    editor->setValidator(new QRegExpValidator(QRegExp(QStringLiteral("^[a-zA-Z0-9 _]*$")), editor));
    editor->setMaxLength(12);
    editor->setGeometry(nameLabel_->geometry());
    editor->setText(nameLabel_->text());
    editor->setToolTip(tr("Actor name can only contain letters, Numbers, and underscores"));
    connect(editor, &QLineEdit::editingFinished, this, &ActorItem::changeActorName);
    editor_ = editor;
    editor->show();
    editor->setFocus();
    editor->selectAll();
}

// Uses sender() instead of editor_, which may already point to a newer editor when an older one
// finishes.
void ActorItem::changeActorName()
{
    auto* editor = qobject_cast<QLineEdit*>(sender());
    if (!editor)
        return;
    // Return and the focus leaving both finish an edit: the first one counts.
    disconnect(editor, &QLineEdit::editingFinished, this, &ActorItem::changeActorName);
    // Deletion waits for the event loop: the editor is still emitting its signal, and its text is
    // read below.
    editor->deleteLater();
    if (!listedActor())
        return;
    QString name = editor->text();
    // "  Ann " becomes "Ann"; a name of spaces alone becomes empty and the old one stays.
    name.remove(QRegExp(QStringLiteral("^ +| +$")));
    if (name.isEmpty())
        return;
    zucore::solver::ActorsManager& list = zucore::solver::ActorsManager::instance();
    // The row's own actor is in this list too, so an unchanged name also ends here.
    for (int i = list.actorCount() - 1; i >= 0; --i) {
        Actor* other = list.actorAt(i);
        if (other && QString::fromLocal8Bit(other->name().c_str()) == name)
            return;
    }
    nameLabel_->setText(name);
    actor_->setName(name.toLocal8Bit().toStdString());
}

// ---- device commands

void ActorItem::zeroActor()
{
    if (!listedActor())
        return;
    // A file actor has no device to command, so the solver zeroes its position; a device actor is
    // zeroed through its handle.
    if (fileActor_)
        zucore::solver::ActorSolver::instance().zeroOutPosition(actor_);
    else
        ActorHandle(actor_).zeroOut();
}

void ActorItem::calibrateActor()
{
    if (!listedActor())
        return;
    if (ZUApplication* app = ZUApplication::instance())
        app->calibrate(actor_);
}

void ActorItem::sleepActor()
{
    if (!listedActor() || actor_->kind() != Actor::DeviceKind)
        return;
    // The command number depends on the family: 2 for family 0, 0 for family 1. Another family
    // sends nothing.
    if (family_ == 0)
        ActorHandle(actor_).sendPowerCommand(2);
    else if (family_ == 1)
        ActorHandle(actor_).sendPowerCommand(0);
}

void ActorItem::reconnectActor()
{
    if (actor_ && actor_->kind() == Actor::DeviceKind)
        ActorHandle(actor_).reconnect();
}

void ActorItem::powerOffActor()
{
    if (actor_ && actor_->kind() == Actor::DeviceKind)
        ActorHandle(actor_).sendPowerCommand(1);
}
