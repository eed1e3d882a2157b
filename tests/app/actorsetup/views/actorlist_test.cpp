// The actor list over fake actors of the real solver layer: rows per kind and family, body
// sizes and profiles, renaming, combination modes, the menu, recording, selection and the
// language change.
#include "app/actorsetup/actoritem.h"
#include "app/actorsetup/actorlistwidget.h"
#include "external/kvlib/include/kvlib_test.h"
#include "tests/app/actorsetup/support/actorsetupenv.h"
#include "tests/zucore/solver/solver_test_util.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QTranslator>

namespace {

using namespace actorsetuptest;
using Entry = ActorItem::Entry;

// A capture form that takes the actor commands the rows send through their handle.
class FormDouble : public QWidget
{
    Q_OBJECT
public:
    QList<Actor*> zeroed, reconnected;
    Q_INVOKABLE void zeroActor(zucore::solver::Actor* a) { zeroed << a; }
    Q_INVOKABLE void reconnectActor(zucore::solver::Actor* a) { reconnected << a; }
};

// Every bone-dimension and combination change the solver announces.
struct SolverLog : ActorSolver::ISolvingFactorsListener {
    SolverLog() { ActorSolver::instance().addSolvingFactorsListener(this); }
    ~SolverLog() override { ActorSolver::instance().removeSolvingFactorsListener(this); }
    void boneDimensionsChanged(Actor* a) override { dims << a; }
    void combinationModeChanged(int mode, Actor* a) override { modes << qMakePair(mode, a); }
    QList<Actor*> dims;
    QList<QPair<int, Actor*>> modes;
};

// Texts of the context "ActorItem" marked, so a language change shows.
class MarkingTranslator : public QTranslator
{
public:
    QString translate(const char* context, const char* source, const char*, int) const override
    {
        if (QByteArray(context) != "ActorItem")
            return QString();
        return QStringLiteral("<") + QString::fromUtf8(source) + QStringLiteral(">");
    }
    bool isEmpty() const override { return false; }
};

std::vector<float> dimsOf(Actor* a)
{
    const zucore::solver::BoneDimensions d = ActorSolver::instance().boneDimensions(a);
    return std::vector<float>(d.values, d.values + 12);
}

std::vector<float> valuesOf(const zucore::solver::BoneDimensions& d)
{
    return std::vector<float>(d.values, d.values + 12);
}

QStringList itemsOf(QComboBox* box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

class ActorList : public ::testing::Test
{
protected:
    void SetUp() override
    {
        env.reset(new Env);
        env->host.form = &form;
        list.reset(new ActorListWidget);
        list->resize(500, 300);
        list->show();
    }
    void TearDown() override
    {
        removeAllActors();
        list.reset();
        drain();
        env.reset();
    }
    ActorItem* row(Actor* a) const { return list->rowOf(a); }

    std::unique_ptr<Env> env;
    FormDouble form;
    std::unique_ptr<ActorListWidget> list;
};

TEST_F(ActorList, NewRowsPerKindAndFamily)
{
    struct Case {
        int kind, family;
        QStringList widgets;  // left to right
        QList<Entry> entries;
        bool sendsBuiltIns;
    };
    const QList<Entry> legacyEntries = {
        Entry::RenameEntry, Entry::ZeroEntry, Entry::CalibrateEntry, Entry::SleepEntry, Entry::PowerOffEntry};
    const QList<Entry> kovaEntries = {
        Entry::RenameEntry, Entry::ZeroEntry, Entry::CalibrateEntry, Entry::DisconnectEntry, Entry::ReconnectEntry};
    const QList<Entry> fileEntries = {Entry::RenameEntry, Entry::ZeroEntry};
    const Case cases[] = {
        {Actor::DeviceKind, 0, {"actorName", "Z", "C", "bodyDim", "combinationMode"}, legacyEntries, true},
        {Actor::DeviceKind, 1, {"actorName", "Z", "C", "bodyDim", "combinationMode"}, kovaEntries, true},
        {Actor::FileKind, 1, {"actorIcon", "actorName", "Zero", "bodyDim"}, fileEntries, false},
        {Actor::FileKind, 0, {"actorIcon", "actorName", "Zero", "bodyDim"}, fileEntries, false},
        {Actor::FileKind, -1, {"actorIcon", "actorName", "Zero", "bodyDim"}, fileEntries, false},
    };
    env->addProfile(QStringLiteral("Tall"), 1.1);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " family " << c.family);
        SolverLog log;
        Actor* a = addActor(c.kind, c.family);
        const std::vector<float> before = dimsOf(a);
        ActorItem* r = row(a);
        ASSERT_NE(r, nullptr);
        QStringList shown;
        for (int i = 0; i < r->layout()->count(); ++i) {
            QWidget* w = r->layout()->itemAt(i)->widget();
            auto* b = qobject_cast<QPushButton*>(w);
            shown << (b ? b->text() : w->objectName());
        }
        EXPECT_EQ(shown, c.widgets);
        EXPECT_EQ(r->nameLabel()->text(), QString::fromLocal8Bit(a->name().c_str()));
        EXPECT_EQ(itemsOf(r->bodySizeBox()), QStringList({"Default body size", "Tall"}));
        EXPECT_EQ(r->bodySizeBox()->currentIndex(), 0);
        QList<Entry> entries;
        for (QAction* act : r->contextMenu()->actions())
            for (Entry e : {Entry::RenameEntry, Entry::ZeroEntry, Entry::CalibrateEntry, Entry::SleepEntry,
                     Entry::PowerOffEntry, Entry::DisconnectEntry, Entry::ReconnectEntry})
                if (r->entry(e) == act)
                    entries << e;
        EXPECT_EQ(entries, c.entries);
        if (c.sendsBuiltIns) {
            EXPECT_EQ(dimsOf(a), valuesOf(ActorItem::builtInDimensions()));
            EXPECT_FLOAT_EQ(dimsOf(a)[0], 0.1595f);
            EXPECT_FLOAT_EQ(dimsOf(a)[11], 0.25f);
        } else {
            EXPECT_EQ(valuesOf(r->defaultDimensions()), before) << "a file row keeps the recording's dimensions";
        }
        if (c.kind == Actor::FileKind) {
            EXPECT_EQ(!r->pictureLabel()->pixmap(Qt::ReturnByValue).isNull(), c.family >= 0);
        }
        removeAllActors();
        drain();
    }
}

TEST_F(ActorList, DefaultBodySizeGivesBackAFileActorsOwnDimensions)
{
    env->addProfile(QStringLiteral("Tall"), 1.2);
    Actor* a = addActor(Actor::FileKind, 1);
    const std::vector<float> own = dimsOf(a);
    row(a)->bodySizeBox()->setCurrentIndex(1);
    EXPECT_FLOAT_EQ(dimsOf(a)[0], float(15.94 * 1.2 / 100.0));
    row(a)->bodySizeBox()->setCurrentIndex(0);
    EXPECT_EQ(dimsOf(a), own);
}

TEST_F(ActorList, ChoosingAProfileShowsTheHintForADeviceActorUntilRemembered)
{
    BodyDimension* tall = env->addProfile(QStringLiteral("Tall"), 1.2);
    Actor* a = addActor(Actor::DeviceKind, 1);
    Boxes boxes;
    boxes.checked = true;  // "Don't show this again."
    row(a)->bodySizeBox()->setCurrentIndex(1);
    EXPECT_EQ(
        boxes.texts, QStringList({"If you change the actor's body size, we suggest you do the calibration again."}));
    EXPECT_EQ(dimsOf(a), valuesOf(ActorItem::solverDimensions(*tall->lengths())));
    row(a)->bodySizeBox()->setCurrentIndex(0);
    EXPECT_EQ(boxes.texts.size(), 1) << "remembered";
    EXPECT_EQ(dimsOf(a), valuesOf(ActorItem::builtInDimensions()));
}

TEST_F(ActorList, ProfileNotifications)
{
    BodyDimension* first = env->addProfile(QStringLiteral("First"), 1.1);
    BodyDimension* second = env->addProfile(QStringLiteral("Second"), 1.2);
    Actor* device = addActor(Actor::DeviceKind, 1);
    Actor* file = addActor(Actor::FileKind, 1);
    Boxes boxes;
    row(device)->bodySizeBox()->setCurrentIndex(2);  // Second
    row(file)->bodySizeBox()->setCurrentIndex(1);  // First
    boxes.texts.clear();
    SolverLog log;

    // Added: the name is appended, nothing applied.
    env->addProfile(QStringLiteral("Third"), 0.9);
    EXPECT_EQ(itemsOf(row(device)->bodySizeBox()), QStringList({"Default body size", "First", "Second", "Third"}));
    EXPECT_TRUE(log.dims.isEmpty());

    // Renamed: the item renamed, the lengths applied again, no box.
    second->setName(QStringLiteral("Longer"));
    second->beginEdit()->head = 20.0;
    second->endEdit();
    EXPECT_EQ(row(device)->bodySizeBox()->itemText(2), QStringLiteral("Longer"));
    EXPECT_EQ(row(device)->bodySizeBox()->currentIndex(), 2);
    EXPECT_FLOAT_EQ(dimsOf(device)[0], 0.2f);
    EXPECT_EQ(log.dims, QList<Actor*>({device}));
    EXPECT_TRUE(boxes.texts.isEmpty());

    // Another profile removed: the chosen one is applied again, with the hint for the device.
    log.dims.clear();
    env->bodies()->removeBodyDimension(env->bodies()->bodyDimensions().at(2));  // Third
    EXPECT_EQ(row(device)->bodySizeBox()->currentText(), QStringLiteral("Longer"));
    EXPECT_EQ(row(file)->bodySizeBox()->currentText(), QStringLiteral("First"));
    EXPECT_EQ(log.dims.count(device), 1);
    EXPECT_EQ(log.dims.count(file), 1);
    EXPECT_EQ(boxes.texts.size(), 1) << "the hint for the device actor only";

    // The chosen profile removed: the defaults.
    const std::vector<float> fileOwn = valuesOf(row(file)->defaultDimensions());
    env->bodies()->removeBodyDimension(first);
    EXPECT_EQ(row(file)->bodySizeBox()->currentIndex(), 0);
    EXPECT_EQ(dimsOf(file), fileOwn);
    EXPECT_EQ(row(device)->bodySizeBox()->currentText(), QStringLiteral("Longer"));
    EXPECT_EQ(row(device)->bodySizeBox()->currentIndex(), 1);
}

TEST_F(ActorList, Renaming)
{
    Actor* a = addActor(Actor::DeviceKind, 1);
    Actor* b = addActor(Actor::DeviceKind, 1);
    a->setName("Alpha");
    b->setName("Beta");
    Boxes boxes;
    struct Case {
        const char* typed;
        const char* stored;
    };
    const Case cases[] = {
        {"  Lead  ", "Lead"},
        {"   ", "Lead"},
        {"Lead", "Lead"},
        {"Beta", "Lead"},
        {"Lead_2 x", "Lead_2 x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        row(a)->editActorName();
        QLineEdit* editor = row(a)->nameEditor();
        ASSERT_NE(editor, nullptr);
        editor->setText(QString::fromLatin1(c.typed));
        emit editor->editingFinished();
        EXPECT_EQ(a->name(), c.stored);
        EXPECT_EQ(row(a)->nameLabel()->text(), QString::fromLatin1(c.stored));
        drain();
    }
    EXPECT_EQ(b->name(), "Beta");
    EXPECT_TRUE(boxes.texts.isEmpty());

    // What cannot be typed.
    row(a)->editActorName();
    QLineEdit* editor = row(a)->nameEditor();
    editor->clear();
    QTest::keyClicks(editor, QStringLiteral("ABCDEFGHIJKLM"));
    EXPECT_EQ(editor->text(), QStringLiteral("ABCDEFGHIJKL"));
    editor->clear();
    QTest::keyClicks(editor, QStringLiteral("a-b"));
    EXPECT_EQ(editor->text(), QStringLiteral("ab"));
}

TEST_F(ActorList, AnEditOfARemovedActorIsDropped)
{
    Actor* a = addActor(Actor::DeviceKind, 1);
    ActorItem* r = row(a);
    QPointer<ActorItem> guard(r);
    r->editActorName();
    QPointer<QLineEdit> editor = r->nameEditor();
    editor->setText(QStringLiteral("Ghost"));
    ActorsManager::instance().removeActor(a, true);
    EXPECT_EQ(r->actor(), nullptr);
    if (editor)
        emit editor->editingFinished();
    drain();
    EXPECT_TRUE(guard.isNull());
    EXPECT_EQ(list->count(), 0);
}

TEST_F(ActorList, TheCombinationBoxOffersWhatTheSensorsAllow)
{
    Actor* a = addActor(Actor::DeviceKind, 1);
    Actor* other = addActor(Actor::DeviceKind, 1);
    ActorSolver& solver = ActorSolver::instance();
    for (int joint : {0, 18, 9})
        solver.bindSensor(joint, uint8_t(joint + 1), a);  // hips, spine, right arm
    solver.setSensorCombinationMode(4, a);  // rebuilds the box without echo
    QComboBox* box = row(a)->combinationBox();
    EXPECT_EQ(itemsOf(box), QStringList({"Single arm(Right)", "Upper body"}));
    EXPECT_EQ(box->currentText(), QStringLiteral("Single arm(Right)"));

    SolverLog log;
    box->setCurrentIndex(1);
    EXPECT_EQ(solver.sensorCombinationMode(a), 1);
    ASSERT_EQ(log.modes.size(), 1) << "one change, no echo";
    EXPECT_EQ(box->currentText(), QStringLiteral("Upper body"));

    // Another actor's change leaves the box as it is.
    for (int joint : {0, 18, 13})
        solver.bindSensor(joint, uint8_t(joint + 1), other);
    solver.setSensorCombinationMode(0, other);
    EXPECT_EQ(itemsOf(box), QStringList({"Single arm(Right)", "Upper body"}));
    EXPECT_EQ(box->currentText(), QStringLiteral("Upper body"));
    EXPECT_EQ(itemsOf(row(other)->combinationBox()), QStringList({"Single arm(Left)", "Upper body"}));
    EXPECT_EQ(log.modes.size(), 2);
    // Mode 5 (none) is never offered and picks no item.
    solver.setSensorCombinationMode(5, a);
    EXPECT_FALSE(itemsOf(box).contains(QStringLiteral("Unknown mode")));
}

TEST_F(ActorList, MenuEntriesReachTheirCommands)
{
    Actor* legacy = addActor(Actor::DeviceKind, 0);
    Actor* kova = addActor(Actor::DeviceKind, 1);
    Actor* file = addActor(Actor::FileKind, 1);
    EXPECT_EQ(row(legacy)->entry(Entry::ZeroEntry)->toolTip(), QStringLiteral("Zero out error"));

    row(kova)->entry(Entry::CalibrateEntry)->trigger();
    row(legacy)->calibrateButton()->click();
    EXPECT_EQ(env->calibrations.actors, std::vector<Actor*>({kova, legacy}));

    row(kova)->zeroButton()->click();
    row(legacy)->entry(Entry::ZeroEntry)->trigger();
    row(kova)->entry(Entry::ReconnectEntry)->trigger();
    EXPECT_EQ(form.zeroed, QList<Actor*>({kova, legacy}));
    EXPECT_EQ(form.reconnected, QList<Actor*>({kova}));

    // A file actor is zeroed by the solver, not through a device.
    KVTestEnableTrace(1);
    solvertest::takeTrace();
    row(file)->zeroButton()->click();
    row(file)->entry(Entry::ZeroEntry)->trigger();
    EXPECT_EQ(solvertest::countOf(solvertest::takeTrace(), "KVZeroOutPosition"), 2u);
    KVTestEnableTrace(0);
    EXPECT_EQ(form.zeroed.size(), 2);
    // Actors without a device: the power commands send nothing and break nothing.
    row(legacy)->entry(Entry::SleepEntry)->trigger();
    row(legacy)->entry(Entry::PowerOffEntry)->trigger();
    row(kova)->entry(Entry::DisconnectEntry)->trigger();
    EXPECT_EQ(ActorsManager::instance().actorCount(), 3);
}

TEST_F(ActorList, RecordingDisablesTheSensitiveControls)
{
    Actor* legacy = addActor(Actor::DeviceKind, 0);
    Actor* kova = addActor(Actor::DeviceKind, 1);
    Actor* file = addActor(Actor::FileKind, 1);
    struct Control {
        const char* what;
        std::function<bool()> enabled;
        bool whileRecording;
    };
    const std::vector<Control> controls = {
        {"legacy name", [&] { return row(legacy)->nameLabel()->isEnabled(); }, false},
        {"legacy body size", [&] { return row(legacy)->bodySizeBox()->isEnabled(); }, false},
        {"legacy Z", [&] { return row(legacy)->zeroButton()->isEnabled(); }, true},
        {"legacy C", [&] { return row(legacy)->calibrateButton()->isEnabled(); }, false},
        {"legacy combination", [&] { return row(legacy)->combinationBox()->isEnabled(); }, false},
        {"legacy Rename", [&] { return row(legacy)->entry(Entry::RenameEntry)->isEnabled(); }, false},
        {"legacy Zero", [&] { return row(legacy)->entry(Entry::ZeroEntry)->isEnabled(); }, true},
        {"legacy Calibrate", [&] { return row(legacy)->entry(Entry::CalibrateEntry)->isEnabled(); }, false},
        {"legacy Sleep", [&] { return row(legacy)->entry(Entry::SleepEntry)->isEnabled(); }, true},
        {"legacy Power off", [&] { return row(legacy)->entry(Entry::PowerOffEntry)->isEnabled(); }, true},
        {"kova Disconnect", [&] { return row(kova)->entry(Entry::DisconnectEntry)->isEnabled(); }, true},
        {"kova Reconnect", [&] { return row(kova)->entry(Entry::ReconnectEntry)->isEnabled(); }, false},
        {"kova C", [&] { return row(kova)->calibrateButton()->isEnabled(); }, false},
        {"file name", [&] { return row(file)->nameLabel()->isEnabled(); }, false},
        {"file body size", [&] { return row(file)->bodySizeBox()->isEnabled(); }, false},
        {"file Zero", [&] { return row(file)->zeroButton()->isEnabled(); }, true},
        {"file Rename", [&] { return row(file)->entry(Entry::RenameEntry)->isEnabled(); }, false},
    };
    env->beginRecord();
    for (const Control& c : controls)
        EXPECT_EQ(c.enabled(), c.whileRecording) << c.what;
    Actor* late = addActor(Actor::DeviceKind, 1);
    EXPECT_TRUE(row(late)->bodySizeBox()->isEnabled()) << "a row made while recording starts enabled";
    EXPECT_TRUE(row(late)->entry(Entry::RenameEntry)->isEnabled());
    // A double-click opens no name editor while recording (the menu entry is off too).
    auto doubleClick = [](QWidget* w) {
        QMouseEvent e(QEvent::MouseButtonDblClick, QPointF(2, 2), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &e);
    };
    doubleClick(row(kova));
    EXPECT_EQ(row(kova)->nameEditor(), nullptr);
    env->endRecord();
    for (const Control& c : controls)
        EXPECT_TRUE(c.enabled()) << c.what;
    doubleClick(row(kova));
    EXPECT_NE(row(kova)->nameEditor(), nullptr);
}

TEST_F(ActorList, SelectingTogglesAFileRowsPictureAndFlagsNoActor)
{
    Actor* file = addActor(Actor::FileKind, 1);
    Actor* legacy = addActor(Actor::FileKind, 0);
    const QImage up = QPixmap(QStringLiteral(":/pic/resources/pic/actor_sorbel_up.png")).toImage();
    const QImage down = QPixmap(QStringLiteral(":/pic/resources/pic/actor_sorbel_down.png")).toImage();
    ASSERT_FALSE(up.isNull());
    ASSERT_NE(up, down);
    EXPECT_EQ(row(file)->pictureLabel()->pixmap(Qt::ReturnByValue).toImage(), up);
    list->itemOf(file)->setSelected(true);
    EXPECT_TRUE(row(file)->selectedLook());
    EXPECT_EQ(row(file)->pictureLabel()->pixmap(Qt::ReturnByValue).toImage(), down);
    EXPECT_FALSE(file->isSelected());
    list->itemOf(legacy)->setSelected(true);
    EXPECT_FALSE(row(file)->selectedLook());
    EXPECT_EQ(row(file)->pictureLabel()->pixmap(Qt::ReturnByValue).toImage(), up);
    EXPECT_EQ(row(legacy)->pictureLabel()->pixmap(Qt::ReturnByValue).toImage(),
        QPixmap(QStringLiteral(":/pic/resources/pic/actor_legacy_down.png")).toImage());
    // An actor selected elsewhere is deselected when the rows' selection changes.
    ActorsManager::instance().selectActor(file, true);
    list->itemOf(legacy)->setSelected(false);
    EXPECT_FALSE(file->isSelected());
    EXPECT_EQ(ActorsManager::instance().selectedActorCount(), 0);
}

TEST_F(ActorList, TheCurrentRowAndTheCurrentActorFollowEachOther)
{
    Actor* a = addActor(Actor::DeviceKind, 1);
    Actor* b = addActor(Actor::FileKind, 1);
    EXPECT_EQ(list->currentItem(), list->itemOf(b));
    list->setCurrentItem(list->itemOf(a));
    EXPECT_EQ(ActorsManager::instance().currentActor(), a);
    ActorsManager::instance().setCurrentActor(b, true);
    EXPECT_EQ(list->currentItem(), list->itemOf(b));
    ActorsManager::instance().removeActor(b, true);
    EXPECT_EQ(list->count(), 1);
    EXPECT_EQ(list->currentItem(), list->itemOf(a));
    ActorsManager::instance().clear();
    EXPECT_EQ(list->count(), 0);
}

TEST_F(ActorList, ALanguageChangeReTextsTheRowsInPlace)
{
    env->addProfile(QStringLiteral("Tall"), 1.2);
    Actor* kova = addActor(Actor::DeviceKind, 1);
    Actor* file = addActor(Actor::FileKind, 1);
    Actor* legacy = addActor(Actor::DeviceKind, 0);
    ActorSolver& solver = ActorSolver::instance();
    for (int joint : {0, 18, 9})
        solver.bindSensor(joint, uint8_t(joint + 1), kova);
    solver.setSensorCombinationMode(1, kova);
    Boxes boxes;
    row(kova)->bodySizeBox()->setCurrentIndex(1);
    row(file)->bodySizeBox()->setCurrentIndex(1);
    list->itemOf(file)->setSelected(true);
    const std::vector<float> kovaDims = dimsOf(kova), fileDims = dimsOf(file), legacyDims = dimsOf(legacy);
    const QList<ActorItem*> order = list->rows();
    boxes.texts.clear();

    SolverLog log;
    KVTestEnableTrace(1);
    solvertest::takeTrace();
    MarkingTranslator marks;
    QCoreApplication::installTranslator(&marks);
    env->sdk->notifyLanguageChanged();
    QCoreApplication::removeTranslator(&marks);
    const std::vector<std::string> calls = solvertest::takeTrace();
    KVTestEnableTrace(0);

    EXPECT_TRUE(log.dims.isEmpty());
    EXPECT_TRUE(log.modes.isEmpty());
    for (const std::string& call : calls)
        EXPECT_EQ(call.rfind("KVSet", 0), std::string::npos) << call;
    EXPECT_EQ(list->rows(), order);
    EXPECT_EQ(dimsOf(kova), kovaDims);
    EXPECT_EQ(dimsOf(file), fileDims);
    EXPECT_EQ(dimsOf(legacy), legacyDims);
    EXPECT_EQ(itemsOf(row(kova)->bodySizeBox()), QStringList({"<Default body size>", "Tall"}));
    EXPECT_EQ(row(kova)->bodySizeBox()->currentIndex(), 1);
    EXPECT_EQ(row(file)->bodySizeBox()->currentIndex(), 1);
    EXPECT_EQ(row(legacy)->bodySizeBox()->currentIndex(), 0);
    EXPECT_EQ(itemsOf(row(kova)->combinationBox()), QStringList({"<Single arm(Right)>", "<Upper body>"}));
    EXPECT_EQ(row(kova)->combinationBox()->currentIndex(), 1);
    EXPECT_EQ(row(kova)->zeroButton()->text(), QStringLiteral("<Z>"));
    EXPECT_EQ(row(kova)->entry(Entry::ReconnectEntry)->text(), QStringLiteral("<Reconnect>"));
    EXPECT_EQ(row(legacy)->entry(Entry::PowerOffEntry)->text(), QStringLiteral("<Power off>"));
    EXPECT_EQ(row(file)->nameLabel()->toolTip(), QStringLiteral("<Actor Name>"));
    EXPECT_TRUE(row(file)->selectedLook());
    EXPECT_TRUE(list->itemOf(file)->isSelected());
    EXPECT_TRUE(boxes.texts.isEmpty());
    // The next change brings the plain texts back: a choice made after it still applies.
    env->sdk->notifyLanguageChanged();
    EXPECT_EQ(row(kova)->combinationBox()->currentText(), QStringLiteral("Upper body"));
    row(kova)->combinationBox()->setCurrentIndex(0);
    EXPECT_EQ(solver.sensorCombinationMode(kova), 4);
}

TEST_F(ActorList, ARemovedRowHearsNoProfileChange)
{
    BodyDimension* tall = env->addProfile(QStringLiteral("Tall"), 1.2);
    env->addProfile(QStringLiteral("Short"), 0.8);
    Actor* a = addActor(Actor::DeviceKind, 1);
    ActorItem* r = row(a);
    QPointer<ActorItem> guard(r);
    Boxes boxes;
    r->bodySizeBox()->setCurrentIndex(1);
    ActorsManager::instance().removeActor(a, true);  // the actor is deleted; its row goes later
    ASSERT_FALSE(guard.isNull());
    EXPECT_EQ(r->actor(), nullptr);
    boxes.texts.clear();
    tall->beginEdit()->head = 30.0;
    tall->endEdit();
    env->addProfile(QStringLiteral("Third"));
    env->bodies()->removeBodyDimension(env->bodies()->bodyDimensions().at(1));
    ActorSolver::instance().setSensorCombinationMode(2, nullptr);
    env->sdk->notifyLanguageChanged();
    EXPECT_TRUE(boxes.texts.isEmpty());
    drain();
    EXPECT_TRUE(guard.isNull());
}

TEST_F(ActorList, AnActorRemovedWithoutNoticeIsNeverTouched)
{
    env->addProfile(QStringLiteral("Tall"), 1.2);
    Actor* gone = addActor(Actor::DeviceKind, 1);
    Actor* kept = addActor(Actor::FileKind, 1);
    Boxes boxes;
    QPointer<ActorItem> row = list->rowOf(gone);
    row->bodySizeBox()->setCurrentIndex(1);
    ActorsManager::instance().removeActor(gone, false);  // the list hears nothing
    env->bodies()->removeBodyDimension(env->bodies()->bodyDimensions().first());
    list->clearSelection();
    list->itemOf(kept)->setSelected(true);
    EXPECT_EQ(list->count(), 1);
    EXPECT_EQ(list->rows(), QList<ActorItem*>({list->rowOf(kept)}));
    drain();
    EXPECT_TRUE(row.isNull());
}

}  // namespace

#include "actorlist_test.moc"
