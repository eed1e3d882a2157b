// The capture program started in English and in Chinese; its main window with every panel
// shown, then every command of its menus in turn, and the raw-file property dialog on a
// recording of the work directory: each window, dialog and box it opens is read and closed.
// In Chinese, a text on screen that is an English source the translation has a Chinese text
// for was left untranslated; in both languages, a label too small for its text cuts it off.
// The test lists them all.
#include "app/recording/workdirwidget.h"
#include "app/shell/application/mainwindow.h"
#include "app/shell/ytsettings.h"
#include "tests/app/recording/rawwriter.h"
#include "tests/support/capturerun/capturerun.h"
#include "tests/support/netns/testnetwork.h"
#include "tests/support/shown/showntexts.h"
#include "platform/ports/portsource.h"
#include "zucore/comm/equipmentsmanager.h"
#include "zusdk/zuapplication.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QDockWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>
#include <QToolBar>
#include <gtest/gtest.h>

#include <cstdio>

namespace {

using capturerun::pumpFor;

// Answers every box safely and keeps what it said.
class Reader : public PromptHandler
{
public:
    PromptAnswer answer(const PromptRequest& r) override
    {
        texts << QStringLiteral("box title: ") + r.title << QStringLiteral("box text: ") + r.text;
        for (const QString& c : r.choices)
            texts << QStringLiteral("box choice: ") + c;
        if (!r.checkBoxText.isEmpty())
            texts << QStringLiteral("box check: ") + r.checkBoxText;
        return Prompts::safeAnswer(r);
    }
    QStringList texts;
};

// Commands that leave the test's program or its settings (exit, the reset of the settings and
// the language), start outside programs (folders, the quick-start guide: checked on its own)
// or only reopen files.
bool skipped(QAction* a)
{
    const QString path = a->property("walkPath").toString();
    for (const char* source :
        {"&Exit", "&Reset", "Open &Folder", "&Quick Start Guide...", "Re&cent File", "Recent Di&rectory"}) {
        if (path.contains(QCoreApplication::translate("MainWindow", source)))
            return true;
    }
    return false;
}

void leaves(QMenu* menu, const QString& path, QList<QAction*>* out)
{
    for (QAction* a : menu->actions()) {
        if (a->isSeparator() || !a->isVisible())
            continue;
        const QString here = path + QStringLiteral(" > ") + a->text();
        a->setProperty("walkPath", here);
        if (a->menu())
            leaves(a->menu(), here, out);
        else
            out->append(a);
    }
}

// A recording with one full-body character, as the property dialog shows it.
bool writeRecording(const QString& path)
{
    rectest::RawHeader h;
    h.frequency = 120;
    h.totalFrames = 240;
    h.totalSeconds = 2;
    rectest::RawCharacter c;
    c.name = "Char00";
    c.mode = 2;
    c.front = {0.5f, 0.0f, -1.0f};
    c.dims = {0.1594f, 0.0947f, 0.5584f, 0.32f, 0.265f, 0.26f, 0.175f, 0.185f, 0.4187f, 0.4187f, 0.0769f, 0.25f};
    c.bones = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    h.characters.push_back(c);
    return rectest::writeRawFile(path, h);
}

class EveryWindow : public ::testing::TestWithParam<const char*>
{
};

TEST_P(EveryWindow, DialogAndBoxOfTheCaptureProgramShowsItsLanguageWhole)
{
    NETNS_REQUIRE();
    const QString language = QLatin1String(GetParam());
    const bool chinese = language == QLatin1String("zh_cn");
    shown::Catalogue catalogue;
    ASSERT_TRUE(catalogue.load(QStringLiteral(VS_ZH_TS)));
    capturerun::Sandbox sandbox;
    ASSERT_TRUE(sandbox.isValid());
    platform::ScriptedPortSource ports;  // no serial port of the machine is touched
    capturerun::Options options;
    options.beforeDevices = [&ports] { zucore::comm::EquipmentsManager::instance()->setPortSource(&ports); };
    options.settings = [language](YTSettings& s) { s.setValue(QLatin1String(SettingsKey::LanguageCurrent), language); };
    capturerun::Program program(options);
    QString why;
    ASSERT_TRUE(program.start(&why)) << why.toStdString();
    MainWindow* window = program.window();
    Reader reader;
    PromptHandler* before = Prompts::setHandler(&reader);

    QStringList texts;
    QStringList clipped;
    const auto read = [&](QWidget* w) {
        texts << shown::textsOf(w);
        clipped << shown::clippedLabels(w);
    };
    // The main window with every panel shown.
    for (QDockWidget* dock : window->findChildren<QDockWidget*>())
        dock->show();
    pumpFor(300);
    read(window);

    // Every command: what it opens is read and closed; modal dialogs from inside their loop.
    QList<QAction*> commands;
    for (QAction* top : window->menuBar()->actions())
        if (top->menu())
            leaves(top->menu(), top->text(), &commands);
    // Windows may reuse the address of one closed before: everything open is read and closed.
    const auto readOpen = [&] {
        // Closing one window can delete another of the list (a dialog's own child windows).
        QList<QPointer<QWidget>> open;
        for (QWidget* w : QApplication::topLevelWidgets())
            open << w;
        for (const QPointer<QWidget>& w : open) {
            if (!w || !w->isVisible() || w.data() == window || qobject_cast<QMenu*>(w.data()))
                continue;
            read(w.data());
            if (auto* d = qobject_cast<QDialog*>(w.data()))
                d->reject();
            else
                w->close();
        }
    };
    QTimer sweep;
    QObject::connect(&sweep, &QTimer::timeout, readOpen);
    sweep.start(400);
    int walked = 0;
    for (QAction* a : commands) {
        if (!a->isEnabled() || skipped(a))
            continue;
        ++walked;
        std::fprintf(stderr, "walk: %s\n", a->property("walkPath").toString().toUtf8().constData());
        a->trigger();
        pumpFor(600);
        readOpen();
    }
    // The work directory's property dialog, on a recording of its own.
    auto* workDir = window->findChild<WorkDirWidget*>();
    ASSERT_NE(workDir, nullptr);
    ASSERT_NE(ZUApplication::instance(), nullptr);
    ASSERT_TRUE(writeRecording(QDir(ZUApplication::instance()->workDirectory()).filePath(QStringLiteral("Walk.raw"))));
    auto* workBar = workDir->findChild<QToolBar*>(QStringLiteral("toolbar_WorkDirectory"));
    ASSERT_NE(workBar, nullptr);
    QAction* property = nullptr;
    for (QAction* a : workBar->actions())
        if (a->text() == QCoreApplication::translate("WorkDirWidget", "Open Raw File Property Dialog..."))
            property = a;
    ASSERT_NE(property, nullptr);
    std::fprintf(stderr, "walk: %s\n", property->text().toUtf8().constData());
    property->trigger();
    pumpFor(600);
    readOpen();
    sweep.stop();
    Prompts::setHandler(before);
    texts << reader.texts;
    EXPECT_GT(walked, 15);
    texts.removeDuplicates();
    clipped.removeDuplicates();
    EXPECT_TRUE(clipped.isEmpty()) << clipped.size() << " labels cut off:\n"
                                   << clipped.join(QLatin1Char('\n')).toStdString();

    if (chinese && qEnvironmentVariableIsSet("VEXO_SHOW_LATIN"))
        for (const QString& t : texts)
            if (!t.contains(QRegularExpression(QStringLiteral("[\\x{4e00}-\\x{9fff}]"))))
                std::fprintf(stderr, "latin: %s\n", t.toUtf8().constData());
    if (chinese) {
        const QStringList english = shown::untranslated(texts, catalogue);
        EXPECT_TRUE(english.isEmpty()) << english.size() << " English texts under Chinese:\n"
                                       << english.join(QLatin1Char('\n')).toStdString();
    }
    program.shutDown();
}

INSTANTIATE_TEST_SUITE_P(Languages, EveryWindow, ::testing::Values("en_us", "zh_cn"),
    [](const ::testing::TestParamInfo<const char*>& i) { return std::string(i.param); });

}  // namespace
