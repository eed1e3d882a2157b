// The parameters module: six docks in one tab group beside the work directory, their
// titles in the language of the moment, the group without a work directory, and nothing
// left after release.
#include "app/actorsetup/rolemanagerwidget.h"
#include "app/actorsetup/ytactoralignmentwidget.h"
#include "tests/app/actorsetup/panels/panelsenv.h"
#include "zusdk/zuuimanager.h"

#include <QDockWidget>
#include <QMainWindow>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTranslator>

namespace {

using namespace panelstest;

// Checks how the parameters module places its docks in the main window, how their titles follow a
// translator, how their panels scroll when squeezed, and what is left after release. Docks are
// found by object name and tab groups by visible title, so the two lists here serve nearly every
// test. The PanelsTest cases share a prepared environment that includes a work directory dock,
// while the plain tests build their own Env with this module alone.
const QStringList kNames = {"RoleAlignmentPanel", "ParametersPanel", "RoleMangaerPanel", "SmoothFactorPanel",
    "KalmanContactPanel", "KalmanParametersPanel"};
// Paired by index with kNames and with the order of module->docks(); it is also the expected tab
// order, so the three must change together.
const QStringList kTitles = {
    "Model Alignment", "Parameters", "Body Size Manager", "Smooth Factor", "Kalman Contact", "KalmanParameters"};

// The match is on the exact object name, so an entry of kNames must be spelled as the module
// spells it. Returns null when there is none.
QDockWidget* dockNamed(QMainWindow& w, const QString& name)
{
    return w.findChild<QDockWidget*>(name);
}

// The titles of the tab bar that holds `title`, in tab order.
QStringList tabGroupOf(QMainWindow& w, const QString& title)
{
    // QMainWindow offers no accessor for its tab bars, so each one among its children is searched
    // for the title.
    for (QTabBar* bar : w.findChildren<QTabBar*>()) {
        QStringList tabs;
        for (int i = 0; i < bar->count(); ++i)
            tabs << bar->tabText(i);
        if (tabs.contains(title))
            return tabs;
    }
    // An empty list never equals kTitles, so a missing group fails the comparison.
    return {};
}

// Every text of the context "QObject" marked.
class Marks : public QTranslator
{
public:
    QString translate(const char* context, const char* source, const char*, int) const override
    {
        // "Parameters" becomes "[Parameters]". A null string for other contexts tells Qt that this
        // translator has no entry.
        return QByteArray(context) == "QObject" ? QStringLiteral("[") + QString::fromUtf8(source) + "]" : QString();
    }
    // The base class counts as empty without a loaded file, and Qt announces no language change
    // for an empty translator.
    bool isEmpty() const override { return false; }
};

TEST_F(PanelsTest, SixDocksFormOneTabGroupBesideTheWorkDirectory)
{
    QMainWindow& w = env->host.window;
    QCoreApplication::processEvents();
    for (int i = 0; i < kNames.size(); ++i) {
        QDockWidget* d = dockNamed(w, kNames[i]);
        ASSERT_NE(d, nullptr) << kNames[i].toStdString();
        EXPECT_EQ(d->windowTitle(), kTitles[i]);
        EXPECT_EQ(w.dockWidgetArea(d), Qt::BottomDockWidgetArea);
        EXPECT_EQ(env->sdk->uiManager()->dockPanel(kNames[i]), module->docks().at(i));
        // tabifiedDockWidgets() leaves out the dock it is asked about, so the first one is
        // skipped.
        if (i > 0) {
            EXPECT_TRUE(w.tabifiedDockWidgets(dockNamed(w, kNames[0])).contains(d));
        }
    }
    EXPECT_EQ(tabGroupOf(w, QStringLiteral("Model Alignment")), kTitles);
    QDockWidget* work = dockNamed(w, QStringLiteral("WorkDirectoryPanel"));
    ASSERT_NE(work, nullptr);
    EXPECT_FALSE(w.tabifiedDockWidgets(work).contains(dockNamed(w, kNames[0])));
    EXPECT_EQ(w.dockWidgetArea(work), Qt::BottomDockWidgetArea);
    // Side by side: the group's shown tab to the right of the work directory.
    QDockWidget* shownTab = nullptr;
    // Docks behind the front tab have an empty visible region, so this finds the one on top, whose
    // geometry is meaningful.
    for (const QString& name : kNames)
        if (!dockNamed(w, name)->visibleRegion().isEmpty())
            shownTab = dockNamed(w, name);
    ASSERT_NE(shownTab, nullptr);
    EXPECT_LE(work->geometry().right(), shownTab->geometry().left());
    EXPECT_NEAR(work->geometry().top(), shownTab->geometry().top(), 40);

    Marks marks;
    // The translator is needed only while the notification runs; the checks below read the titles
    // stored then. Object names must stay unmarked, as the lookups depend on them.
    QCoreApplication::installTranslator(&marks);
    env->sdk->notifyLanguageChanged();
    QCoreApplication::removeTranslator(&marks);
    for (int i = 0; i < kNames.size(); ++i) {
        EXPECT_EQ(dockNamed(w, kNames[i])->windowTitle(), "[" + kTitles[i] + "]");
        EXPECT_EQ(dockNamed(w, kNames[i])->objectName(), kNames[i]);
    }
}

TEST_F(PanelsTest, ASqueezedDockScrollsItsPanelInsteadOfCrushingIt)
{
    QMainWindow& w = env->host.window;
    w.show();
    for (const QString& name : kNames) {
        QDockWidget* d = dockNamed(w, name);
        ASSERT_NE(d, nullptr);
        auto* area = qobject_cast<QScrollArea*>(d->widget());
        ASSERT_NE(area, nullptr) << name.toStdString();
        // Small enough to force the squeeze; the events are then processed so the scroll area can
        // lay out its panel again.
        area->resize(200, 40);
        QCoreApplication::processEvents();
        QWidget* panel = area->widget();
        ASSERT_NE(panel, nullptr);
        const QSize least = panel->minimumSizeHint();
        EXPECT_GE(panel->height(), least.height()) << name.toStdString();
        EXPECT_GE(panel->width(), least.width()) << name.toStdString();
        // A panel whose minimum height fits the viewport needs no scroll range, so it is exempt.
        if (least.height() > area->viewport()->height()) {
            EXPECT_TRUE(area->verticalScrollBar()->maximum() > 0) << name.toStdString();
        }
    }
}

TEST(ParametersModule, WithoutAWorkDirectoryTheGroupStandsAlone)
{
    Env env({{"ParaManagerModule", &createParaManagerModule}});
    QMainWindow& w = env.host.window;
    w.show();
    QDockWidget* first = dockNamed(w, kNames[0]);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(w.dockWidgetArea(first), Qt::BottomDockWidgetArea);
    // Five, not six, because the dock asked about is not counted.
    EXPECT_EQ(w.tabifiedDockWidgets(first).size(), 5);
    EXPECT_EQ(tabGroupOf(w, QStringLiteral("Model Alignment")), kTitles);
}

TEST(ParametersModule, AfterReleaseNothingRemainsAndNothingArrives)
{
    // QPointer turns null when its object is destroyed, which makes deletion observable. The
    // arrays sit outside the inner scope and own nothing.
    QPointer<QDockWidget> docks[6];
    QPointer<QWidget> panels[2];
    {
        Env env({{"ParaManagerModule", &createParaManagerModule}});
        for (int i = 0; i < 6; ++i)
            docks[i] = dockNamed(env.host.window, kNames[i]);
        ParaManagerModule* module = dynamic_cast<ParaManagerModule*>(env.sdk->modules().first());
        panels[0] = module->alignment();
        panels[1] = module->bodySizes();
        const int delegates = env.sdk->delegates().size();
        // Makes sure there were delegates to remove, so the empty list after release means
        // something.
        EXPECT_GE(delegates, 4);
        // Released explicitly while the window still exists, so the docks must be destroyed by the
        // release and not by the window's own end.
        env.sdk->release();
        EXPECT_TRUE(env.sdk->delegates().isEmpty());
        for (const auto& d : docks)
            EXPECT_TRUE(d.isNull());
        for (const auto& p : panels)
            EXPECT_TRUE(p.isNull());
        // The actor list and the solver reach no panel any more.
        Actor* a = addActor(Actor::DeviceKind, 1);
        // The add, the removal and the language notice have no assertions of their own: a callback
        // still bound to a destroyed panel would show up as a crash.
        ActorsManager::instance().removeActor(a, true);
        env.sdk->notifyLanguageChanged();
    }
}

}  // namespace
