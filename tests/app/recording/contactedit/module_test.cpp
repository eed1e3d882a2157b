// The contact editing module: the published editor, its ten keys in table order with their
// titles, a user key in place of a default, the texts after a language change, and shutdown
// beside the play controller panel that shows the editor.
#include "app/recording/contacteditmodule.h"
#include "app/recording/playcontrollermodule.h"
#include "app/recording/recordingmodules.h"
#include "app/recording/ytplaycontrollerpanel.h"
#include "app/shell/keyarea.h"
#include "common/folders/savefile.h"
#include "tests/app/recording/contactedit/contactedit_env.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QShortcut>
#include <QSlider>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QTranslator>

using namespace contacttest;

namespace {

// The host's shortcut requests, in order.
struct ShortcutNote {
    // The title is kept as a function rather than a string, so a test can call it again after a
    // language change and compare the new text.
    QWidget* context;
    std::function<QString()> title;
    QKeySequence key;
};

// Notes each request and then passes it on to the base host, so the shortcuts really exist and can
// be activated while the tests still see the order in which they were asked for.
class RecordingHost : public rectest::Host
{
public:
    std::vector<ShortcutNote> made;
    QShortcut* createShortcut(QWidget* context, std::function<QString()> title, const QKeySequence& key) override
    {
        // The note takes its copy of the title before the next line moves it away. In the other
        // order the note would hold a moved-from function.
        made.push_back({context, title, key});
        return rectest::Host::createShortcut(context, std::move(title), key);
    }
};

// Prefixes every text of the three contexts, as a language would change them.
class MarkingTranslator : public QTranslator
{
public:
    // A null string tells Qt that this translator has no text, so contexts other than these three
    // keep their normal wording. "LHand" in ContactEdit becomes "zz:LHand".
    QString translate(const char* context, const char* source, const char*, int) const override
    {
        const QByteArray c(context);
        if (c == "ContactEdit" || c == "PixelSlider" || c == "QObject")
            return QStringLiteral("zz:") + QLatin1String(source);
        return QString();
    }
    // No translation file is loaded, so the base class would report itself empty, and
    // installTranslator refuses an empty translator.
    bool isEmpty() const override { return false; }
};

// Tests either call start(), which builds one module by hand, or make a ZUApplication of their own
// with a list of modules. In the second case module and sdk stay null and TearDown skips them.
class ModuleTest : public EditorTest
{
protected:
    void SetUp() override
    {
        // The base set-up comes first because it provides env, whose work folder is handed to the
        // host below.
        EditorTest::SetUp();
        editor.reset();  // the module makes its own
        host.workDir = env->work.path();
    }
    void TearDown() override
    {
        // The order is the reverse of start(): the module is shut down and released while its
        // facade still exists, then the facade goes, then the base environment. The pointer is
        // cleared because it must not be used after release().
        if (module) {
            module->shutdown();
            module->release();
            module = nullptr;
        }
        if (sdk)
            sdk->release();
        sdk.reset();
        EditorTest::TearDown();
    }
    // The module on a facade of its own over the recording host.
    void start()
    {
        // The module list is empty, so the facade brings up no module itself. The test creates and
        // initialises the module directly, which is why TearDown has to shut it down and release
        // it.
        sdk.reset(new ZUApplication(&host, {}));
        sdk->initialize();
        module = static_cast<ContactEditModule*>(createContactEditModule());
        EXPECT_TRUE(module->initialize(sdk.get()));
    }

    // Declared before sdk, which keeps a pointer to it, so the host is also destroyed after it.
    RecordingHost host;
    std::unique_ptr<ZUApplication> sdk;
    ContactEditModule* module = nullptr;
};

// The row order is part of the test: row i is compared with the i-th shortcut request. Rows
// alternate between a flip and its default, and the default uses the same key with Qt's Shift bit
// added, as 0x51 is followed by 0x02000051.
const std::vector<std::pair<int, const char*>> kTable = {
    {0x51, "Left foot contact/uncontact"},
    {0x02000051, "Left foot default"},
    {0x57, "Right foot contact/uncontact"},
    {0x02000057, "Right foot default"},
    {0x52, "Left hand contact/uncontact"},
    {0x02000052, "Left hand default"},
    {0x54, "Right hand contact/uncontact"},
    {0x02000054, "Right hand default"},
    {0x45, "Hip contact/uncontact"},
    {0x02000045, "Hip default"},
};

TEST_F(ModuleTest, PublishesADisabledEditorAndRegistersTenKeysInOrder)
{
    start();
    ContactEdit* ed = module->editor();
    ASSERT_NE(ed, nullptr);
    EXPECT_EQ(sdk->uiManager()->contactEditWidget(), ed);
    // No recording is open yet, so there is nothing to edit, and without a play controller panel
    // nobody has become the editor's parent.
    EXPECT_FALSE(ed->isEnabled());
    EXPECT_EQ(ed->parent(), nullptr);
    // The size is asserted, not just expected, because the loop below indexes host.made by the
    // rows of kTable.
    ASSERT_EQ(host.made.size(), kTable.size());
    for (size_t i = 0; i < kTable.size(); ++i) {
        EXPECT_EQ(host.made[i].key, QKeySequence(kTable[i].first)) << i;
        EXPECT_EQ(host.made[i].title(), QLatin1String(kTable[i].second)) << i;
        EXPECT_EQ(host.made[i].context, ed) << i;
    }
    for (QShortcut* s : ed->findChildren<QShortcut*>())
        EXPECT_EQ(s->context(), Qt::WindowShortcut);
    // findChildren searches the whole tree below the editor, so this also shows that no extra
    // shortcut was created past the host.
    EXPECT_EQ(ed->findChildren<QShortcut*>().size(), 10);
}

TEST_F(ModuleTest, KeysActOnTheOpenRecordingAndAUserKeyReplacesItsDefault)
{
    // The user chose Shift+A for the left foot's flip, in the program's data folder.
    const QString organisation = QCoreApplication::organizationName(), name = QCoreApplication::applicationName();
    // The folder lookup and the later loadShortcuts() both run under these names, so they agree on
    // one place. The runner's own names are put back right after each use, before any assertion
    // can leave the test early.
    QCoreApplication::setOrganizationName(QStringLiteral("Tavrel"));
    QCoreApplication::setApplicationName(QStringLiteral("ContactKeys"));
    const QString folder = YTShortCutManager::shortcutFolder();
    QCoreApplication::setOrganizationName(organisation);
    QCoreApplication::setApplicationName(name);
    ASSERT_FALSE(folder.isEmpty());
    QDir().mkpath(folder);
    // The description is just "x" and not the title of the key, so the user's choice has to be
    // found through its default key Q.
    const QByteArray xml = "<?xml version=\"1.0\"?><Shortcuts version=\"1.0\"><Key desc=\"x\"><Default>Q</Default>"
                           "<User>Shift+A</User></Key></Shortcuts>";
    ASSERT_TRUE(saveFileContents(QDir(folder).filePath(QStringLiteral("shortcuts.xml")), xml));
    QCoreApplication::setOrganizationName(QStringLiteral("Tavrel"));
    QCoreApplication::setApplicationName(QStringLiteral("ContactKeys"));
    host.shortcuts.loadShortcuts();
    QCoreApplication::setOrganizationName(organisation);
    QCoreApplication::setApplicationName(name);
    // The file has been read by now. Removing it here keeps the choice from leaking into a later
    // run, even if an assertion below ends the test.
    QFile::remove(QDir(folder).filePath(QStringLiteral("shortcuts.xml")));
    // The module asks for its shortcuts while it initialises, so the user keys must already be
    // loaded at this point.
    start();
    ContactEdit* ed = module->editor();
    // Finds the editor's shortcut with exactly this key, or null if there is none.
    auto shortcut = [&](const QKeySequence& key) -> QShortcut* {
        for (QShortcut* s : ed->findChildren<QShortcut*>())
            if (s->key() == key)
                return s;
        return nullptr;
    };
    // The user key takes the place of the default; Q must not remain as a second way to flip the
    // foot.
    EXPECT_EQ(shortcut(QKeySequence(Qt::Key_Q)), nullptr);
    QShortcut* flip = shortcut(QKeySequence(Qt::SHIFT | Qt::Key_A));
    ASSERT_NE(flip, nullptr);
    QShortcut* reset = shortcut(QKeySequence(0x02000051));
    ASSERT_NE(reset, nullptr);

    open(sample());
    EXPECT_TRUE(ed->isEnabled());
    PlayController::instance().setPlayingPosition(50);
    // The solver's decision is read first, so the test holds whichever way the sample recording
    // was solved. If frame 50 starts in contact, the flip gives false and the reset gives true
    // again.
    const bool own = inContact(6, 50);
    // The signal is emitted directly, so neither a visible window nor the keyboard focus is needed
    // here.
    emit flip->activated();
    EXPECT_EQ(inContact(6, 50), !own);
    // The strip keeps its own copy of the row for drawing, so it is checked as well as the solver.
    EXPECT_EQ(ed->strip(LFoot)->frameInfo()[50], !own);
    emit reset->activated();
    EXPECT_EQ(inContact(6, 50), own);
}

TEST_F(ModuleTest, ALanguageChangeRetextsRowsMenusAndKeyTitles)
{
    start();
    ContactEdit* ed = module->editor();
    MarkingTranslator marks;
    QCoreApplication::installTranslator(&marks);
    // This has to follow installTranslator, because the new texts are looked up during the
    // notification.
    sdk->notifyLanguageChanged();
    // The rows run hands, feet, hip, unlike kTable, which begins with the left foot.
    const QStringList labels = {"zz:LHand", "zz:RHand", "zz:LFoot", "zz:RFoot", "zz:Hip"};
    for (int row = 0; row < 5; ++row) {
        EXPECT_EQ(ed->label(row)->text(), labels[row]);
        EXPECT_EQ(ed->strip(row)->contextMenu()->actions().first()->text(), QStringLiteral("zz:Contact"));
        EXPECT_EQ(ed->strip(row)->contextMenu()->actions().last()->text(), QStringLiteral("zz:Recalculate all frames"));
    }
    // The titles come from the functions noted at start-up. They give the new language without any
    // shortcut being made again, so they must look up their text at each call.
    for (size_t i = 0; i < kTable.size(); ++i)
        EXPECT_EQ(host.made[i].title(), QStringLiteral("zz:") + QLatin1String(kTable[i].second)) << i;
    QCoreApplication::removeTranslator(&marks);
    // The second notification shows that the texts are rebuilt from their sources: the label
    // returns to "LHand" instead of keeping its prefix.
    sdk->notifyLanguageChanged();
    EXPECT_EQ(ed->label(0)->text(), QStringLiteral("LHand"));
    EXPECT_EQ(host.made[0].title(), QStringLiteral("Left foot contact/uncontact"));
}

TEST_F(ModuleTest, ThePlayControllerPanelShowsTheEditorAndShutdownDeletesItOnce)
{
    // A QPointer becomes null when its object is deleted, so the end of both widgets can be
    // checked without touching freed memory.
    QPointer<ContactEdit> ed;
    QPointer<YTPlayControllerPanel> panel;
    {
        ZUApplication app(&host,
            {{"ContactEditModule", &createContactEditModule}, {"PlayControllerModule", &createPlayControllerModule}});
        app.initialize();
        ASSERT_EQ(app.modules().size(), 2);
        // The casts are unchecked and rely on modules() keeping the order of the list above: the
        // contact editor at 0, the play controller at 1.
        ed = static_cast<ContactEditModule*>(app.modules()[0])->editor();
        panel = static_cast<PlayControllerModule*>(app.modules()[1])->panel();
        ASSERT_TRUE(ed && panel);
        // The editor now has a Qt parent besides the module that made it, so shutdown has two
        // possible owners to reconcile.
        EXPECT_TRUE(panel->isAncestorOf(ed));
        const int total = open(sample());
        EXPECT_TRUE(ed->isEnabled());
        EXPECT_EQ(ed->strip(LFoot)->frameInfo().size(), total);
        // Released explicitly, inside the block, so the two pointers are checked before the
        // facade's destructor runs.
        app.release();
        EXPECT_TRUE(ed.isNull());
        EXPECT_TRUE(panel.isNull());
    }
}

// The contact keys act where the user looks at the recording (the 3D view, the contact
// strips, the play controller) and nowhere else: a table of focus owners and keys.
TEST_F(ModuleTest, ContactKeysActOnlyWithTheFocusInTheViewTheStripsOrThePlayController)
{
    ZUApplication app(&host,
        {{"ContactEditModule", &createContactEditModule}, {"PlayControllerModule", &createPlayControllerModule}});
    app.initialize();
    ContactEdit* ed = static_cast<ContactEditModule*>(app.modules()[0])->editor();
    YTPlayControllerPanel* panel = static_cast<PlayControllerModule*>(app.modules()[1])->panel();
    ASSERT_TRUE(ed && panel);

    // One window: a stand-in 3D view marked as the shell marks its own, the play controller
    // with the strips, and the widgets of the other panels.
    QWidget window;
    auto* box = new QVBoxLayout(&window);
    auto* view = new QWidget(&window);
    view->setMinimumSize(100, 100);
    keyarea::mark(view);
    auto* tree = new QTreeWidget(&window);
    tree->addTopLevelItem(new QTreeWidgetItem(QStringList{"Walk"}));
    auto* list = new QListWidget(&window);
    list->addItem("Actor 1");
    auto* slider = new QSlider(Qt::Horizontal, &window);
    auto* text = new QLineEdit(&window);
    // The casts give the braced list a single element type; with the mixed widget types it could
    // not be deduced. Adding the panel to the layout also makes the window its parent.
    for (QWidget* w : {view, static_cast<QWidget*>(tree), static_cast<QWidget*>(list), static_cast<QWidget*>(slider),
             static_cast<QWidget*>(text), static_cast<QWidget*>(panel)})
        box->addWidget(w);
    window.resize(1300, 900);
    window.show();
    QApplication::setActiveWindow(&window);
    // Qt gives the focus and delivers window shortcuts only in an active window, so nothing below
    // means anything until this holds.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    open(sample());
    ASSERT_TRUE(ed->isEnabled());
    PlayController::instance().setPlayingPosition(50);
    rectest::drain();

    // A hidden widget cannot take the focus, so a strip that is not visible would fail the focus
    // check below.
    QWidget* strip = nullptr;  // the first strip the recording's contact options show
    for (Row r : {LFoot, RFoot, LHand, RHand, Hip})
        if (!strip && ed->strip(r)->isVisible())
            strip = ed->strip(r);
    ASSERT_NE(strip, nullptr);
    // The combo box lies inside the panel, whose own focus lets the keys act, yet it must keep
    // typed letters for itself. It is the exception within an allowed area.
    QComboBox* speed = panel->findChild<QComboBox*>();
    ASSERT_NE(speed, nullptr);
    const struct {
        const char* owner;
        QWidget* widget;
        bool acts;
    } owners[] = {
        {"3D view", view, true},
        {"contact strip", strip, true},
        {"play controller", panel, true},
        {"Working Directory tree", tree, false},
        {"actor list", list, false},
        {"parameter slider", slider, false},
        {"text field", text, false},
        {"combo box in the play controller", speed, false},
    };
    // Each key with the solver joint it flips, so Q must change joint 6 and no focus owner may
    // change that pairing.
    const struct {
        Qt::Key key;
        int joint;
    } keys[] = {{Qt::Key_Q, 6}, {Qt::Key_W, 3}, {Qt::Key_R, 14}, {Qt::Key_T, 10}, {Qt::Key_E, 0}};
    for (const auto& o : owners) {
        o.widget->setFocus(Qt::OtherFocusReason);
        rectest::drain();
        // Stops at once if the focus went elsewhere, because the key results would then be blamed
        // on the wrong widget.
        ASSERT_EQ(QApplication::focusWidget(), o.widget)
            << o.owner << " focus on "
            << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");
        for (const auto& k : keys) {
            // Read again for each key. After the Shift step the joint is back at this value, so
            // every owner starts from the same state.
            const bool own = inContact(k.joint, 50);
            QTest::keyClick(o.widget, k.key);
            // With own true, Q typed in the 3D view leaves false, while Q typed in the tree leaves
            // true.
            EXPECT_EQ(inContact(k.joint, 50), o.acts ? !own : own) << o.owner << " key " << char(k.key);
            // Shift with the key puts the solver's own decision back, also only here.
            QTest::keyClick(o.widget, k.key, Qt::ShiftModifier);
            EXPECT_EQ(inContact(k.joint, 50), own) << o.owner << " shift+" << char(k.key);
        }
    }
    // An edit made in the view is not reset by Shift+E typed in the tree.
    view->setFocus(Qt::OtherFocusReason);
    rectest::drain();
    // In the loop, Shift had nothing to undo for owners where the plain key did nothing, so a
    // wrongly acting Shift key would go unseen. Here an edit exists before Shift+E is typed in the
    // tree.
    const bool own = inContact(0, 50);
    QTest::keyClick(view, Qt::Key_E);
    ASSERT_EQ(inContact(0, 50), !own);
    tree->setFocus(Qt::OtherFocusReason);
    rectest::drain();
    QTest::keyClick(tree, Qt::Key_E, Qt::ShiftModifier);
    EXPECT_EQ(inContact(0, 50), !own);
    // The window is now the panel's parent and, being declared later, is destroyed before app.
    // Releasing here lets the modules take down their widgets before the window would delete them.
    app.release();
}

}  // namespace
