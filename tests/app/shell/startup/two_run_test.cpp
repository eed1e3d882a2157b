// Two runs of the shell's foundation services in a temporary home: what the first run
// stores (user keys, an edited profile, the chosen language) the second run finds.

#include "common/folders/ytfoldermanager.h"
#include "app/shell/languagemanager.h"
#include "app/shell/shellcontext.h"
#include "app/shell/ytsettings.h"
#include "app/shell/ytshortcutmanager.h"
#include "platform/folders/standardfolders.h"
#include "zusdk/bodydimension.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QShortcut>
#include <QWidget>
#include <memory>

namespace {

const QString kChinese = QString::fromUtf8("\xE7\xAE\x80\xE4\xBD\x93\xE4\xB8\xAD\xE6\x96\x87");

QString play() { return QStringLiteral("Play forward"); }
QString leftFoot() { return QStringLiteral("Left foot contact/uncontact"); }

BodyDimension* findProfile(BodyDimensionManager& m, const QString& name)
{
    for (BodyDimension* p : m.bodyDimensions())
        if (p->name() == name)
            return p;
    // Callers must check for null, which means that no profile has this name.
    return nullptr;
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // This assertion needs a function returning void, and a failure ends only the helper.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

TEST(TwoRuns, SecondRunFindsWhatTheFirstStored)
{
    // Overrides left by another test would lead the data folder away from the temporary home.
    platform::clearStandardFolderOverrides();
    const QString home = QString::fromUtf8(qgetenv("HOME"));
    const QString user = YTFolderManager::userAppDataFolder();
    ASSERT_FALSE(user.isEmpty());
    // section drops the last part of the home path, so "/tmp/x/home" allows anything that starts
    // with "/tmp/x". This has to come before the recursive removal below, which deletes whatever
    // folder was returned.
    ASSERT_TRUE(user.startsWith(QDir(home).absolutePath().section('/', 0, -2))) << user.toStdString();
    // Run 1 is a first start, also when the test runs again in the same home.
    ASSERT_TRUE(QDir(user).removeRecursively());
    {
        // Emptied and written out through an object of its own, which is gone before run 1 opens
        // the store.
        YTSettings stored;
        stored.clear();
        stored.sync();
    }
    // The removal took the whole folder away, and QFile::copy creates no folders, so the path has
    // to be made again first.
    QDir().mkpath(user + "/Bodies");
    ASSERT_TRUE(QFile::copy(VS_SOURCE_DIR "/tests/zusdk/fixtures/Kid.xml", user + "/Bodies/Kid.xml"));
    ASSERT_TRUE(QFile::copy(VS_SOURCE_DIR "/tests/app/shell/shortcuts/fixtures/acceleratorconfig.xml",
                            user + "/acceleratorconfig.xml"));

    // ---- Run 1, in start-up order.
    {
        // Locals are destroyed in reverse order, so the settings and the context outlive the scope
        // that refers to them.
        YTSettings settings;
        ShellContext context;
        context.settings = &settings;
        ShellContextScope scope(context);

        LanguageManager languages;
        // Has to follow the scope, because shellContext returns the context that the scope put in
        // force.
        shellContext().languageManager = &languages;
        languages.initialize();
        ASSERT_TRUE(languages.languages().contains(kChinese));
        languages.setLanguage(kChinese, true);
        languages.saveCurrentLanguage();
        EXPECT_EQ(settings.value(SettingsKey::LanguageCurrent).toString(), "zh_cn");

        // Held by pointer so that it can be ended at a chosen point of the shut-down, before the
        // block closes.
        auto bodies = std::make_unique<BodyDimensionManager>();
        YTShortCutManager shortcuts;

        QWidget window;
        QShortcut* up = shortcuts.createShortcut(&window, play, QKeySequence(Qt::CTRL + Qt::Key_Up));
        QShortcut* q = shortcuts.createShortcut(&window, leftFoot, QKeySequence(Qt::Key_Q));
        shortcuts.loadShortcuts();
        // The older file supplies this key, as no shortcuts.xml exists yet. Saving below creates
        // one, and run 2 depends on it.
        EXPECT_EQ(q->key(), QKeySequence(Qt::SHIFT + Qt::Key_Q));
        EXPECT_EQ(up->key(), QKeySequence(Qt::CTRL + Qt::Key_Up));

        BodyDimension* kid = findProfile(*bodies, "Kid");
        ASSERT_NE(kid, nullptr);
        // Changes are made between beginEdit and endEdit through the returned lengths. Only two of
        // them are altered, so run 2 can also check one that was left alone.
        BodySegmentLengths* l = kid->beginEdit();
        l->head = 22.5;
        l->upperArm = 28.25;
        kid->endEdit();

        // Shut-down order: shortcuts, modules (profiles), translator.
        shortcuts.saveAndRelease();
        bodies.reset();
        languages.removeCurrentTranslator();
        settings.sync();
    }
    // The translator is really out. Otherwise the same check in run 2 could pass without run 2
    // having loaded anything.
    EXPECT_NE(QCoreApplication::translate("LanguageManager", "English (United States)"), kChinese);
    // Without this file run 2 would have to fall back to the older one, which is replaced next.
    EXPECT_TRUE(QFile::exists(user + "/shortcuts.xml"));
    // Were the older file still read, Q would become W now.
    writeFile(user + "/acceleratorconfig.xml",
              "<accelerators><item id=\"7\" key=\"87\" shift=\"0\" ctrl=\"0\" alt=\"0\"/></accelerators>");

    // ---- Run 2, with new objects.
    {
        YTSettings settings;
        ShellContext context;
        context.settings = &settings;
        ShellContextScope scope(context);

        LanguageManager languages;
        shellContext().languageManager = &languages;
        // Run 2 never calls setLanguage, so the Chinese found below can only come from the stored
        // code.
        languages.initialize();
        EXPECT_EQ(languages.currentLanguageCode(), "zh_cn");
        EXPECT_EQ(languages.currentLanguage(), kChinese);
        EXPECT_EQ(QCoreApplication::translate("LanguageManager", "English (United States)"), kChinese);

        BodyDimensionManager bodies;
        BodyDimension* kid = findProfile(bodies, "Kid");
        ASSERT_NE(kid, nullptr);
        EXPECT_DOUBLE_EQ(kid->lengths()->head, 22.5);
        EXPECT_DOUBLE_EQ(kid->lengths()->upperArm, 28.25);
        // Not edited in run 1, so it must still equal the value of a freshly constructed
        // BodySegmentLengths.
        EXPECT_DOUBLE_EQ(kid->lengths()->neck, BodySegmentLengths().neck);

        YTShortCutManager shortcuts;
        QWidget window;
        QShortcut* up = shortcuts.createShortcut(&window, play, QKeySequence(Qt::CTRL + Qt::Key_Up));
        QShortcut* q = shortcuts.createShortcut(&window, leftFoot, QKeySequence(Qt::Key_Q));
        shortcuts.loadShortcuts();
        // Shift+Q shows that the saved file was read; the replaced older file would have given W.
        EXPECT_EQ(q->key(), QKeySequence(Qt::SHIFT + Qt::Key_Q));
        EXPECT_EQ(up->key(), QKeySequence(Qt::CTRL + Qt::Key_Up));

        // Translators belong to the application, not to this block, so it is taken out before
        // later tests run.
        languages.removeCurrentTranslator();
    }
}

}  // namespace
