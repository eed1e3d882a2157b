// The mode-match hint (its two templates, which nodes light up, its answers) and the
// candidate sensor-map dialog over real actors of the solver layer.
#include "tests/app/workspace/dialogs/dialogs_fixture.h"

#include "app/actorsetup/sensormap/kovacandidate.h"
#include "app/actorsetup/sensormap/mapnodes.h"
#include "app/actorsetup/sensormap/modeltemplate.h"
#include "app/workspace/modematchhintdlg.h"
#include "app/workspace/ytkovacandidatesensormapdlg.h"
#include "zucore/solver/actorsmanager.h"
#include "zucore/solver/actorsolver.h"
#include "zucore/solver/coresolver.h"

#include <QPushButton>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

using dialogstest::DialogsFixture;
using zucore::solver::Actor;
using zucore::solver::ActorSolver;
using zucore::solver::ActorsManager;

// Every bone node id that the hint templates must hold, in three figures. Bone b has the id b + 1
// in the first figure, 201 + b in the second and 401 + b in the third, so bone 8 is 9, 209 and
// 409. The groups hold 10, 25 and 31 ids, which gives the 66 that the tests count.
QSet<int> expectedHintIds()
{
    QSet<int> ids = {9, 10, 11, 27, 28, 31, 32, 37, 42, 47};
    ids += {201, 219, 227, 228, 231, 232, 237, 242, 247, 258, 259, 262, 263, 268, 273, 278};
    // The second figure has no ids 202 to 207, while the third has the whole run from 401 to 416,
    // so the two groups can't be built from one shared list.
    for (int id = 208; id <= 216; ++id)
        ids.insert(id);
    for (int id = 401; id <= 416; ++id)
        ids.insert(id);
    ids += {419, 427, 428, 431, 432, 437, 442, 447, 458, 459, 462, 463, 468, 473, 478};
    return ids;
}

// Collects the ids of the nodes that are switched on. The result is a set, so the order of the
// nodes in the view does not matter to the comparisons.
QSet<int> visibleIds(ModeMatchHintModelView* view)
{
    QSet<int> ids;
    for (BoneNode* n : view->boneNodes())
        if (n->isVisible())
            ids.insert(n->boneId());
    return ids;
}

TEST(ModeHintTemplates, BothLanguagesHoldTheSameSixtySixLevelColouredBoneNodes)
{
    struct Case {
        const char* code;
        const char* picture;
    } cases[] = {{"", "://resource/modeltemplate/mode_match_hint.png"},
                 {"en_us", "://resource/modeltemplate/mode_match_hint.png"},
                 {"zh_cn", "://resource/modeltemplate/mode_match_hint_zh_cn.png"}};
    // Holds ids and rectangles in file order, taken from the first case. Later cases must equal
    // it, so a node that is moved, resized or reordered in one template alone fails here.
    QList<QPair<int, QRectF>> first;
    for (const Case& c : cases) {
        const ModelTemplate t = readModelTemplate(ModeMatchHintDlg::templatePath(QLatin1String(c.code)));
        ASSERT_TRUE(t.readable) << c.code;
        EXPECT_EQ(t.picturePath, QLatin1String(c.picture));
        QSet<int> ids;
        QList<QPair<int, QRectF>> nodes;
        for (const ModelTemplateNode& n : t.nodes) {
            EXPECT_EQ(n.className, QStringLiteral("BoneNode"));
            // A property that is absent reads as an empty string and then as id 0, which is not an
            // expected id, so a node without an id fails the set comparison below.
            QMap<QString, QString> p;
            for (const auto& prop : n.properties)
                p.insert(prop.first, prop.second);
            ids.insert(p.value(QStringLiteral("id")).toInt());
            nodes.append({p.value(QStringLiteral("id")).toInt(), n.rect});
            EXPECT_EQ(p.value(QStringLiteral("level0Color")), QStringLiteral("70 77 85"));
            EXPECT_EQ(p.value(QStringLiteral("level1Color")), QStringLiteral("255 0 0"));
            EXPECT_EQ(p.value(QStringLiteral("level2Color")), QStringLiteral("230 230 0"));
            EXPECT_EQ(p.value(QStringLiteral("level3Color")), QStringLiteral("0 255 0"));
        }
        // The count is needed beside the set: a set swallows duplicates, and only 66 nodes
        // together with 66 distinct ids prove that each id occurs once.
        EXPECT_EQ(t.nodes.size(), 66) << c.code;
        EXPECT_EQ(ids, expectedHintIds()) << c.code;
        if (first.isEmpty())
            first = nodes;
        EXPECT_EQ(nodes, first) << c.code;
    }
}

class ModeHint : public DialogsFixture
{
};

// Drives the view without running the dialog. The rows follow the id rule of expectedHintIds: bone
// 0 would be node 1 in the first figure, which does not exist, so only 201 and 401 light up.
// Likewise bone 57 finds 258 and 458 but no 58.
TEST_F(ModeHint, NodesStartHiddenAtLevelThreeAndEachBoundBoneLightsItsNodeInEveryFigure)
{
    struct Case {
        const char* label;
        QList<int> bones;
        QSet<int> lit;
    } cases[] = {
        {"nothing bound", {}, {}},
        {"unbound sensors light nothing", {-1, 255, 1000}, {}},
        {"hips: only the figures that have it", {0}, {201, 401}},
        {"bone 8 in all three figures", {8}, {9, 209, 409}},
        {"bone 46 in all three figures", {46}, {47, 247, 447}},
        {"bone 57: second and third figure", {57}, {258, 458}},
        {"several", {8, 9, 10, 0}, {9, 10, 11, 209, 210, 211, 409, 410, 411, 201, 401}},
    };
    for (const Case& c : cases) {
        // A new dialog for each row, so that nodes lit by the previous row cannot count towards
        // this one.
        ModeMatchHintDlg dialog;
        ModeMatchHintModelView* view = dialog.view();
        ASSERT_EQ(view->boneNodes().size(), 66);
        EXPECT_EQ(dialog.answer(), ModeMatchHintDlg::NotAsked);
        EXPECT_TRUE(visibleIds(view).isEmpty());
        // Green is the templates' level3Color, so this shows the starting level even while the
        // nodes are hidden.
        for (BoneNode* n : view->boneNodes())
            EXPECT_EQ(n->currentColor(), QColor(0, 255, 0));
        view->showBones(c.bones);
        EXPECT_EQ(visibleIds(view), c.lit) << c.label;
    }
}

TEST_F(ModeHint, TheChineseTemplateLoadsTheSameNodes)
{
    ModeMatchHintModelView english;
    english.loadTemplate(ModeMatchHintDlg::templatePath(QString()));
    ModeMatchHintModelView chinese;
    chinese.loadTemplate(ModeMatchHintDlg::templatePath(QStringLiteral("zh_cn")));
    // Lists rather than sets, so the two languages must agree on the order of the nodes too.
    QList<int> a, b;
    for (BoneNode* n : english.boneNodes())
        a << n->boneId();
    for (BoneNode* n : chinese.boneNodes())
        b << n->boneId();
    EXPECT_EQ(a.size(), 66);
    EXPECT_EQ(a, b);
    EXPECT_TRUE(chinese.hasPicture());
}

// Each row leaves the dialog by another route. Only the reconnect button may give 0; a new way of
// closing the dialog has to end in 1.
TEST_F(ModeHint, ReconnectAnswersZeroAndEveryOtherWayOutAnswersOne)
{
    struct Case {
        const char* label;
        std::function<void(ModeMatchHintDlg*)> act;
        int answer;
    } cases[] = {
        {"Reconnect", [](ModeMatchHintDlg* d) { d->findChild<QPushButton*>("bthReconnect")->click(); }, 0},
        {"Continue", [](ModeMatchHintDlg* d) { d->findChild<QPushButton*>("btnContinue")->click(); }, 1},
        {"Escape", [](ModeMatchHintDlg* d) { QTest::keyClick(d, Qt::Key_Escape); }, 1},
        {"title-bar close", [](ModeMatchHintDlg* d) { d->close(); }, 1},
    };
    for (const Case& c : cases) {
        ModeMatchHintDlg dialog;
        // Queued before askBones, which does not return until the dialog is answered. The zero
        // timer fires once the event loop runs, so the action meets an open dialog.
        QTimer::singleShot(0, &dialog, [&] { c.act(&dialog); });
        EXPECT_EQ(dialog.askBones({8}), c.answer) << c.label;
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Mode Hint"));
        EXPECT_EQ(dialog.size(), QSize(1043, 690));
        EXPECT_EQ(dialog.view()->geometry(), QRect(0, 0, 1000, 600));
    }
}

// Real actors of the solver layer, over the solver library's stand-in.
class CandidateMapDialog : public DialogsFixture
{
public:
    static void SetUpTestSuite() { dialogstest::startSolverServices(); }

protected:
    void SetUp() override
    {
        DialogsFixture::SetUp();
        auto& core = zucore::solver::CoreSolver::instance();
        // The join map belongs to the solver singleton, which outlives a test, so each test starts
        // again from the built-in one.
        core.setKovaJoinSensorMap(zucore::solver::CoreSolver::builtInKovaMap());
        ActorsManager& list = ActorsManager::instance();
        actor = list.addActor(list.createFileActor(), false);
        ASSERT_NE(actor, nullptr);
        // A candidate sensor on the right thigh (joint 1).
        ActorSolver::instance().bindSensor(1, 0xA3, actor);
    }
    void TearDown() override
    {
        ActorsManager& list = ActorsManager::instance();
        // Empties the whole list instead of removing the fixture's own actor: tests may add more
        // actors or remove that one themselves, and the singleton would carry leftovers into the
        // next test.
        while (list.actorCount() > 0)
            list.removeActor(list.actorAt(list.actorCount() - 1), true);
        DialogsFixture::TearDown();
    }
    // Node ids are the joint number plus one: joint 1 is node 2 and joint 4 is node 5. The result
    // is null when the id is absent or the node has another type, so check it before use.
    KovaCandidateNode* node(YTKovaCandidateSensorMapDlg& d, int id)
    {
        return dynamic_cast<KovaCandidateNode*>(d.mapWidget()->view()->boneNode(id));
    }

    Actor* actor = nullptr;
};

TEST_F(CandidateMapDialog, OkAppliesTheShownMapAndOtherWaysOutApplyNothing)
{
    struct Case {
        const char* label;
        bool ok;
    } cases[] = {{"OK", true}, {"title-bar close", false}};
    for (const Case& c : cases) {
        // Restores the starting state, because the OK row leaves the sensor on joint 4 and joint 1
        // empty. It must come before the dialog is built, since the nodes already show the
        // bindings at that point.
        ActorSolver::instance().bindSensor(1, 0xA3, actor);
        ActorSolver::instance().removeSensor(4, actor);
        YTKovaCandidateSensorMapDlg dialog(actor);
        EXPECT_TRUE(dialog.windowTitle().isEmpty());
        EXPECT_EQ(dialog.okButton()->text(), QStringLiteral("   OK   "));
        KovaCandidateNode* from = node(dialog, 2);
        KovaCandidateNode* to = node(dialog, 5);
        ASSERT_TRUE(from && to);
        ASSERT_EQ(from->sensorId(), 0xA3) << c.label;
        // The user moves the sensor to the right foot (joint 4).
        to->setSensorId(0xA3);
        // Zero stands for no sensor. Without this the map would show 0xA3 on both joints.
        from->setSensorId(0);
        QTimer::singleShot(0, &dialog, [&] {
            if (c.ok)
                dialog.okButton()->click();
            else
                dialog.close();
        });
        dialog.exec();
        // After OK the solver has the sensor on joint 4 and nothing on joint 1. After a plain
        // close the edits stay in the nodes and the solver still reports joint 1.
        EXPECT_EQ(ActorSolver::instance().getSensorId(4, actor), c.ok ? 0xA3 : 0) << c.label;
        EXPECT_EQ(ActorSolver::instance().getSensorId(1, actor), c.ok ? 0 : 0xA3) << c.label;
    }
}

TEST_F(CandidateMapDialog, RemovingItsActorClosesItWithoutApplying)
{
    Actor* other = ActorsManager::instance().addActor(ActorsManager::instance().createFileActor(), false);
    ASSERT_NE(other, nullptr);
    YTKovaCandidateSensorMapDlg dialog(actor);
    // The removals have to happen while exec is running, since the test is about an open dialog
    // reacting to the actor list.
    QTimer::singleShot(0, &dialog, [&] {
        ActorsManager::instance().removeActor(other, true);
        EXPECT_TRUE(dialog.isVisible());  // another actor's removal leaves it open
        ActorsManager::instance().removeActor(actor, true);
    });
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    EXPECT_EQ(dialog.actor(), nullptr);
    dialog.okButton()->click();  // nothing left to apply to
    // The actor has left the list, so the fixture's pointer must not be used again. TearDown goes
    // by the list and does not need it.
    actor = nullptr;
}

}  // namespace
