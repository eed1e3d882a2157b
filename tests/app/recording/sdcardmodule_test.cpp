// The SD-card import module and its launcher over a test host: the menu item, the chooser,
// and the answers when the user keeps no body-size profile.
#include <QAction>
#include <QMenu>

#include "app/recording/choicesearchpath.h"
#include "app/recording/guidewidget.h"
#include "app/recording/recordingmodules.h"
#include "app/recording/sdcardmodule.h"
#include "app/shell/appcomm/appcommchannel.h"
#include "app/shell/sdkhost/ytappcommmsghandler.h"
#include "tests/app/recording/recording_env.h"
#include "zusdk/bodydimension.h"

namespace {

// A log that does not exist yet gives an empty list, so a test can poll it while the import
// program is still starting.
QStringList logLines(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                                       : QStringList();
}

TEST(SdCardModule, AddsImportToTheFileMenuWhichOpensTheChooserAtThePathField)
{
    rectest::Env env;
    auto* file = new QMenu(&env.host.window);
    // The menu must carry this name before initialize runs, since the entry is expected in it
    // right afterwards.
    file->setObjectName(QStringLiteral("File"));
    auto* module = static_cast<SDCardModule*>(createSDCardModule());
    ASSERT_TRUE(module->initialize(env.sdk.get()));
    QAction* import = nullptr;
    for (QAction* a : file->actions())
        if (a->text() == QLatin1String("&Import..."))
            import = a;
    ASSERT_NE(import, nullptr);
    EXPECT_TRUE(import->isEnabled());
    ASSERT_NE(module->guideWidget(), nullptr);
    EXPECT_TRUE(module->guideWidget()->isHidden());
    EXPECT_EQ(module->guideWidget()->parentWidget(), &env.host.window);

    module->guideWidget()->pathDialog()->setPath(QStringLiteral("/media/card"));
    env.answers.directory.clear();  // the chooser is cancelled
    import->trigger();
    ASSERT_EQ(env.answers.captions, QStringList{QStringLiteral("File Explore")});
    // No handler means that the cancelled chooser started no import; the path set above must
    // survive the cancel as well.
    EXPECT_EQ(module->guideWidget()->handler(), nullptr);
    EXPECT_EQ(module->guideWidget()->pathDialog()->path(), QStringLiteral("/media/card"));
    env.sdk->notifyLanguageChanged();
    EXPECT_EQ(import->text(), QStringLiteral("&Import..."));
    // Shutdown disables the entry but leaves it in the menu. It is read before release, after
    // which the test touches neither the module nor the entry.
    module->shutdown();
    EXPECT_FALSE(import->isEnabled());
    module->release();
}

TEST(SdCardModule, WithoutProfilesTheImportProgramGetsTheTwoFoldersOnly)
{
    rectest::Env env;
    ASSERT_TRUE(env.sdk->bodyDimensionManager()->bodyDimensions().isEmpty());
    AppCommChannel channel;
    env.host.channel = &channel;
    const QString log = QDir(env.work.path()).filePath(QStringLiteral("peer.log"));
    // Both variables are set before the start because a child process takes over the environment
    // as it is at that moment.
    qputenv("SDPEER_LOG", QFile::encodeName(log));
    qputenv("SDPEER_MODE", "normal");
    // The program name is shared by all guides, so the old one is kept and put back once this
    // guide is gone.
    const QString program = GuideWidget::childProgram();
    GuideWidget::setChildProgram(QStringLiteral("sdpeer"));
    {
        GuideWidget guide(&env.host.window);
        guide.pathDialog()->setPath(QString());  // an empty field is sent as an empty path
        guide.onStartNewProcess();
        ASSERT_NE(guide.handler(), nullptr);
        // TSaveFileDir is the second of the two answers, so once it is logged the first is there
        // too. The exact count then shows that no answer about profiles was logged up to that
        // point.
        ASSERT_TRUE(rectest::waitFor([&] { return !logLines(log).filter(QStringLiteral("TSaveFileDir")).isEmpty(); }));
        const QStringList answers = logLines(log).filter(QStringLiteral("ANSWER"));
        ASSERT_EQ(answers.size(), 2) << answers.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(answers[0].startsWith(QLatin1String("ANSWER TSearchFileDir header=4 body=2 path=[] pathbytes=0")));
        EXPECT_TRUE(answers[1].contains(QStringLiteral("path=[%1]").arg(env.work.path())));
        guide.closeImport(SDCardModule::kCloseWaitMs);
        EXPECT_EQ(guide.handler(), nullptr);
    }
    GuideWidget::setChildProgram(program);
    // The logged CLOSE shows that the import program was told to end.
    EXPECT_TRUE(logLines(log).contains(QStringLiteral("CLOSE")));
}

}  // namespace
