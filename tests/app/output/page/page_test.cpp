// The "Broadcasting" page inside the settings dialog, registered by the module through
// the module host; message boxes answered by a test handler.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTranslator>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include "app/output/broadcasterex.h"
#include "app/output/broadcastmodule.h"
#include "app/output/broadcastsettingspanel.h"
#include "app/shell/dialogs/ytsettingsdlg.h"
#include "app/shell/feedback/prompts.h"
#include "app/shell/feedback/ytguimanager.h"
#include "app/shell/shellcontext.h"
#include "zusdk/zuapplication.h"
#include "tests/support/sdkhost/testhost.h"
#include "zucore/solver/outputpipe.h"

namespace {

// Panel registrations go on to the static list in YTSettingsDlg, so a dialog built later in a test
// picks up the page that the module registered through this host.
struct Host : testsupport::TestHost {
    YTShortCutManager* shortcutManager() override { return nullptr; }
    void addSettingsPanel(ISettingsPanel* p) override { YTSettingsDlg::addSettingsPanel(p); }
    void removeSettingsPanel(ISettingsPanel* p) override { YTSettingsDlg::removeSettingsPanel(p); }
};

// Answers each prompt with Ok at once, so no modal box waits for a user, and keeps the text. The
// list grows until a test clears it, so comparing all of it also checks how many boxes appeared.
struct Boxes : PromptHandler {
    QStringList texts;
    PromptAnswer answer(const PromptRequest& r) override
    {
        texts << r.text;
        PromptAnswer a;
        a.button = QMessageBox::Ok;
        return a;
    }
};

struct PageTest : ::testing::Test {
    QTemporaryDir dir;
    std::unique_ptr<QSettings> store;
    YTGuiManager gui;
    std::unique_ptr<ShellContextScope> scope;
    Host host;
    std::unique_ptr<ZUApplication> sdk;
    Boxes boxes;
    // The handler in force before the test. TearDown gives it back, because boxes dies with the
    // fixture.
    PromptHandler* oldHandler = nullptr;
    // The name from each post the broadcaster reports. The parameter pointer that comes with it is
    // not kept.
    std::vector<QString> posts;

    // The shell context and the prompt handler are in place before the modules are initialized, so
    // whatever a module looks up or asks while starting finds the test's store and the test's
    // answers.
    void SetUp() override
    {
        zucore::solver::OutputPipe::instance().initialize();
        store.reset(new QSettings(dir.path() + "/s.ini", QSettings::IniFormat));
        ShellContext ctx;
        ctx.settings = store.get();
        ctx.guiManager = &gui;
        scope.reset(new ShellContextScope(ctx));
        oldHandler = Prompts::setHandler(&boxes);
        sdk.reset(new ZUApplication(&host, {{"BroadcastModule", &createBroadcastModule}}));
        sdk->initialize();
        // module() relies on this count when it takes the first entry. A failure here leaves SetUp
        // before the observer is installed, and gtest then skips the test body but still runs
        // TearDown.
        ASSERT_EQ(sdk->modules().size(), 1);
        broadcaster()->setPostObserver([this](const QString& w, const SettingsParam*) { posts.push_back(w); });
    }
    // Undoes SetUp in reverse: the modules are released and destroyed while the handler, the
    // context and the output pipe still exist.
    void TearDown() override
    {
        sdk->release();
        sdk.reset();
        Prompts::setHandler(oldHandler);
        scope.reset();
        zucore::solver::OutputPipe::instance().release();
    }
    // The unchecked cast holds because SetUp registers a single factory, the one for
    // BroadcastModule.
    BroadcastModule* module() { return static_cast<BroadcastModule*>(sdk->modules().value(0)); }
    BroadcasterEx* broadcaster() { return module()->broadcaster(); }
    // Asked for anew on each call, since the page belongs to a dialog: a pointer taken under one
    // dialog must not be used under the next.
    BroadcastWidget* page() { return module()->panel()->page(); }
};

}  // namespace

// Both passes share one store, so the UDP pass starts from what the TCP pass saved. The BVH server
// port goes from 7001 to 7101 and then to 7201, and the protocol left in the store is that of the
// last pass, 1.
TEST_F(PageTest, RowsInOrderAndDefaultsPassUnderBothTransports)
{
    ASSERT_TRUE(YTSettingsDlg::settingsPanels().contains(module()->panel()));
    for (bool udp : {false, true}) {
        SCOPED_TRACE(udp);
        YTSettingsDlg dlg;
        ASSERT_NE(page(), nullptr);
        auto* layout = qobject_cast<QVBoxLayout*>(page()->layout());
        ASSERT_NE(layout, nullptr);
        const QList<QWidget*> expected = {page()->protocolRow(), page()->udpIpsRow(), page()->advBvhRow(),
                                          page()->bvhRow(),      page()->actionRow(), page()->calcRow()};
        // Only the first six positions of the layout are compared; items after them do not matter.
        for (int i = 0; i < expected.size(); ++i) EXPECT_EQ(layout->itemAt(i)->widget(), expected[i]);
        EXPECT_EQ(module()->panel()->title(), QString("Broadcasting"));
        (udp ? page()->protocolRow()->udpButton() : page()->protocolRow()->tcpButton())->setChecked(true);
        // The dialog is never shown, so isVisible() would be false for every widget. isVisibleTo()
        // tells whether the row would appear once the page is shown.
        EXPECT_EQ(page()->udpIpsRow()->isVisibleTo(page()), udp);
        EXPECT_EQ(page()->bvhRow()->clientPortEdit()->isVisibleTo(page()), udp);
        // The cast makes the first element a DataSettingsItem pointer like the others; a braced
        // list in a range-for needs one common element type.
        for (DataSettingsItem* r : {static_cast<DataSettingsItem*>(page()->bvhRow()), page()->advBvhRow(), page()->calcRow(), page()->actionRow()})
            r->enableBox()->setChecked(true);
        // All four ports move by the same step, so ports that differed before still differ and the
        // duplicate check stays quiet.
        for (DataSettingsItem* r : {static_cast<DataSettingsItem*>(page()->bvhRow()), page()->advBvhRow(), page()->calcRow(), page()->actionRow()})
            r->serverPortEdit()->setText(QString::number(r->serverPortEdit()->text().toInt() + 100));   // free of 7001..
        dlg.accept();
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
        // The texts are not cleared between the passes, so a box from the first pass would fail
        // the second as well.
        EXPECT_TRUE(boxes.texts.isEmpty()) << qPrintable(boxes.texts.join("|"));
        if (udp) {
            EXPECT_EQ(page(), nullptr);
        }
    }
    EXPECT_EQ(store->value("Modules/Settings/Broadcasting/protocol").toInt(), 1);
    EXPECT_EQ(store->value("Modules/Settings/Broadcast/BvhServerPort").toString(), "7201");   // moved twice
}

// The cases run in order against one broadcaster. Each fills in the page, presses OK and expects
// either one exact message with the dialog still not accepted, or acceptance without a box.
TEST_F(PageTest, ValidationMessagesTable)
{
    struct Case {
        const char* name;
        bool udp;
        std::function<void(BroadcastWidget*)> set;
        // The full text of the single box expected; an empty string means that OK has to succeed.
        QString message;
    } cases[] = {
        {"port 5000", false, [](BroadcastWidget* p) { p->bvhRow()->enableBox()->setChecked(true); p->bvhRow()->serverPortEdit()->setText("5000"); },
         "BVH's port is invalid."},
        {"equal client ports tcp", false,
         [](BroadcastWidget* p) {
             // 7002 is also BVH's client port. Client ports count only under UDP, so the same edit
             // passes here and is refused in the next case.
             p->bvhRow()->enableBox()->setChecked(true);
             p->calcRow()->enableBox()->setChecked(true);
             p->calcRow()->clientPortEdit()->setText("7002");
         },
         ""},
        {"equal client ports udp", true,
         [](BroadcastWidget* p) {
             p->bvhRow()->enableBox()->setChecked(true);
             p->calcRow()->enableBox()->setChecked(true);
             p->calcRow()->clientPortEdit()->setText("7002");
         },
         "Duplicated port numbers!"},
        {"bvh and action empty", false,
         [](BroadcastWidget* p) {
             p->bvhRow()->enableBox()->setChecked(true);
             // A lone space has to count as empty. The action row is empty too, yet only BVH's
             // message is expected: checking stops at the first fault.
             p->bvhRow()->serverPortEdit()->setText(" ");
             p->actionRow()->enableBox()->setChecked(true);
             p->actionRow()->serverPortEdit()->clear();
         },
         "BVH's server-port is empty."},
        {"incomplete address", true,
         [](BroadcastWidget* p) {
             // The new row goes below the one already there, which is why its address is edited at
             // index 1.
             p->udpIpsRow()->slotOnAddIp();
             p->udpIpsRow()->addressEdit(1)->setText("10.0.0");
         },
         "10.0.0 is not a valid IPv4 address."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both records belong to the fixture, so without clearing them a case would also see the
        // boxes and posts of the cases before it.
        boxes.texts.clear();
        posts.clear();
        YTSettingsDlg dlg;
        (c.udp ? page()->protocolRow()->udpButton() : page()->protocolRow()->tcpButton())->setChecked(true);
        c.set(page());
        dlg.accept();
        if (c.message.isEmpty()) {
            EXPECT_TRUE(boxes.texts.isEmpty()) << qPrintable(boxes.texts.join("|"));
            EXPECT_EQ(dlg.result(), QDialog::Accepted);
            // Put the channels back for the next case.
            broadcaster()->bvhRecord()->save(false, 0, "7001", "7002");
            // Client port 7006 has to come back: if 7002 stayed, the UDP case would start with the
            // clash already present and its own edit would prove nothing.
            broadcaster()->calcRecord()->save(false, 0, "7003", "7006");
            broadcaster()->closeChangedChannels();
            broadcaster()->applyChannels();
        } else {
            EXPECT_EQ(boxes.texts, QStringList{c.message});
            EXPECT_NE(dlg.result(), QDialog::Accepted);
            // A refused OK must not have posted anything, not even for the rows that were valid.
            EXPECT_TRUE(posts.empty());
            dlg.reject();
        }
    }
}

// Follows the rows as they shift: .1 .2 .3 becomes .1 .3, then .1 .3 .9 after the add, then .3 .9,
// and at last .3 alone. A button that remembered the index it was created with would remove the
// wrong row or none.
TEST_F(PageTest, RemoveButtonsKeepTheirRowsAndUnchangedOkPostsNothing)
{
    store->setValue("Modules/Settings/Broadcasting/udpIps2", QStringList{"10.0.0.1", "10.0.0.2", "10.0.0.3"});
    // The module was initialized before the test wrote this list, so the record has to read the
    // store again.
    broadcaster()->udpIpsRecord()->load(nullptr);
    {
        YTSettingsDlg dlg;
        UdpIpsSettingsItem* row = page()->udpIpsRow();
        ASSERT_EQ(row->table()->rowCount(), 3);
        row->removeButton(1)->click();
        row->slotOnAddIp();
        row->addressEdit(2)->setText("10.0.0.9");
        row->removeButton(0)->click();   // the first row's "-" still removes the first row
        ASSERT_EQ(row->table()->rowCount(), 2);
        EXPECT_EQ(row->addressEdit(0)->text(), "10.0.0.3");
        row->removeButton(1)->click();
        ASSERT_EQ(row->table()->rowCount(), 1);
        EXPECT_EQ(row->addressEdit(0)->text(), "10.0.0.3");
        dlg.accept();
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
    }
    EXPECT_EQ(store->value("Modules/Settings/Broadcasting/udpIps2").toStringList(), QStringList{"10.0.0.3"});
    // The first OK changed the list and may have posted; only posts from the second dialog count.
    posts.clear();
    {
        YTSettingsDlg dlg;   // OK with nothing changed
        dlg.accept();
    }
    EXPECT_TRUE(posts.empty()) << posts.size();
}

// With the shipped Chinese translation installed, the page, its rows and its messages read
// in Chinese.
TEST_F(PageTest, ChinesePageAndMessages)
{
    // Installed after SetUp created the module, so a title fixed at that time would still read in
    // English.
    QTranslator zh;
    ASSERT_TRUE(zh.load(QStringLiteral(VS_BINARY_DIR "/bin/lang/zh_cn.qm")));
    QCoreApplication::installTranslator(&zh);
    // Takes the translator out on every way out of the test, including a failed ASSERT. It is
    // declared after zh, so it runs while zh still exists.
    struct TranslatorGuard {
        QTranslator* t;
        ~TranslatorGuard() { QCoreApplication::removeTranslator(t); }
    } guard{&zh};

    EXPECT_EQ(module()->panel()->title(), QString::fromUtf8("广播"));
    YTSettingsDlg dlg;
    ASSERT_NE(page(), nullptr);
    EXPECT_EQ(page()->bvhRow()->enableBox()->text(), QString::fromUtf8("启用"));
    page()->protocolRow()->tcpButton()->setChecked(true);
    page()->bvhRow()->enableBox()->setChecked(true);
    page()->bvhRow()->serverPortEdit()->setText("5000");
    dlg.accept();
    EXPECT_EQ(boxes.texts, QStringList{QString::fromUtf8("BVH的端口无效。")});
    dlg.reject();

    // translate() returns the source text when the context or the text has no match, so a missing
    // entry shows up as English in the comparison.
    const struct {
        const char* context;
        const char* text;
        const char* chinese;
    } texts[] = {
        {"BroadcastWidget", "Duplicated port numbers!", "端口号重复！"},
        {"DataSettingsItem", "'s server-port is empty.", "的服务端口为空。"},
        {"UdpIpsSettingsItem", "%1 is not a valid IPv4 address.", "%1 不是有效的IPv4地址。"},
        {"BvhSettingsItem", "Use old header", "使用旧版帧头"},
        {"UdpIpsSettingsItem", "Udp Ips", "Udp地址"},
    };
    for (const auto& t : texts)
        EXPECT_EQ(QCoreApplication::translate(t.context, t.text), QString::fromUtf8(t.chinese)) << t.text;
}

// "Allow remote control" is off until the user ticks it, and the tick is stored.
TEST_F(PageTest, AllowRemoteControlIsOffByDefaultAndStored)
{
    {
        YTSettingsDlg dlg;
        ASSERT_NE(page(), nullptr);
        ASSERT_NE(page()->allowRemoteBox(), nullptr);
        EXPECT_FALSE(page()->allowRemoteBox()->isChecked());
        EXPECT_EQ(page()->allowRemoteBox()->text(), QString("Allow remote control"));
        page()->allowRemoteBox()->setChecked(true);
        dlg.accept();
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
    }
    EXPECT_TRUE(store->value("Modules/Settings/Broadcast/AllowRemoteControl").toBool());
    {
        // A new dialog has new widgets, so a tick seen here was loaded from what the first dialog
        // saved. The block above ends first to destroy that dialog.
        YTSettingsDlg dlg;
        EXPECT_TRUE(page()->allowRemoteBox()->isChecked());
        page()->allowRemoteBox()->setChecked(false);
        dlg.accept();
    }
    EXPECT_FALSE(store->value("Modules/Settings/Broadcast/AllowRemoteControl").toBool());
}
