// The shipped Chinese translation reaches the capture workspace: its dialogs and the
// capture tool bar show Chinese texts once the translation is installed.
#include <QAction>
#include <QPushButton>
#include <QToolBar>
#include <QTranslator>

#include "app/workspace/candidateactorsdlg.h"
#include "app/workspace/modematchhintdlg.h"
#include "app/workspace/ytkovacandidatesensormapdlg.h"
#include "app/workspace/ytmotioncaptureform.h"
#include "app/workspace/ytrecordsettingdialog.h"
#include "tests/app/workspace/dialogs/dialogs_fixture.h"
#include "zucore/solver/actorsmanager.h"

namespace {

using dialogstest::DialogsFixture;
using zucore::solver::ActorsManager;

// The translator is installed in SetUp, before the test body builds a single widget, because a
// text fetched earlier would stay in the source language unless the widget retranslated itself.
// Widgets made in the body are destroyed when it returns, so they are gone before TearDown removes
// the translator and the actors.
class WorkspaceChinese : public DialogsFixture
{
protected:
    static void SetUpTestSuite() { dialogstest::startSolverServices(); }
    void SetUp() override
    {
        DialogsFixture::SetUp();
        // A missing or unreadable file makes load() return false. The assertion then leaves SetUp
        // before the install, and the test body does not run.
        ASSERT_TRUE(chinese.load(QStringLiteral(VS_BINARY_DIR "/bin/lang/zh_cn.qm")));
        // The application keeps only the pointer, so the translator is a member and has to be
        // removed before the fixture dies.
        QCoreApplication::installTranslator(&chinese);
    }
    void TearDown() override
    {
        QCoreApplication::removeTranslator(&chinese);
        // The list is a singleton that outlives the test, so an actor left here would show up in
        // the next one. Removing from the end with a fresh count each time also copes with an
        // empty list.
        ActorsManager& list = ActorsManager::instance();
        while (list.actorCount() > 0) list.removeActor(list.actorAt(list.actorCount() - 1), true);
        DialogsFixture::TearDown();
    }
    // A button that is not found yields a marker such as "<no btnContinue>" instead of a null
    // dereference, so the row fails and names the object.
    static QString buttonText(QWidget* w, const char* name)
    {
        auto* b = w->findChild<QPushButton*>(QLatin1String(name));
        return b ? b->text() : QStringLiteral("<no %1>").arg(QLatin1String(name));
    }

    QTranslator chinese;
};

TEST_F(WorkspaceChinese, DialogsAndTheCaptureToolBarShowChineseTexts)
{
    YTRecordSettingDialog record;
    ModeMatchHintDlg hint;
    CandidateActorsDlg devices;
    ActorsManager& list = ActorsManager::instance();
    zucore::solver::Actor* actor = list.addActor(list.createFileActor(), false);
    ASSERT_NE(actor, nullptr);
    YTKovaCandidateSensorMapDlg map(actor);
    YTMotionCaptureForm form;
    // The shown texts are read while the table is being initialised, so every dialog and the form
    // must exist by now. The comparison is exact, including padding spaces and the "(&M)"
    // mnemonic.
    const struct {
        const char* what;
        QString shown;
        QString expected;
    } rows[] = {
        {"record dialog title", record.windowTitle(), "录制设置"},
        {"record dialog OK", buttonText(&record, "pushButton_OK"), "确定"},
        {"record dialog Cancel", buttonText(&record, "pushButton_Cancel"), "取消"},
        {"mode hint title", hint.windowTitle(), "模式提示"},
        {"mode hint Reconnect", buttonText(&hint, "bthReconnect"), "重新连接"},
        {"mode hint Continue", buttonText(&hint, "btnContinue"), "继续"},
        {"device list title", devices.windowTitle(), "设备列表"},
        {"sensor map OK", map.okButton()->text(), "   确定   "},
        {"tool bar title", form.captureToolBar()->windowTitle(), "动作捕捉工具栏(&M)"},
        {"Record", form.recordAction()->text(), "录制"},
        {"Connect", form.connectAction()->text(), "连接"},
        {"Disconnect", form.disconnectAction()->text(), "断开连接"},
        {"Calibrate", form.calibrateAction()->text(), "校准"},
        {"Zero", form.zeroAction()->text(), "归零误差"},
        {"Shutter", form.shutterAction()->text(), "开启快门功能"},
    };
    for (const auto& r : rows) EXPECT_EQ(r.shown, r.expected) << r.what;
}

}  // namespace
