// The quick-start guide started as a child: one at a time, told to close, startable again,
// and in the program's language from its first page even when the window is too busy to
// answer its question.
#include "tests/app/shell/application/app_test_env.h"

#include "app/shell/sdkhost/ytappcommmsghandler.h"

#include "app/shell/application/vexoapplication.h"
#include "app/shell/languagemanager.h"

#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QThread>
#include <gtest/gtest.h>

using apptest::window;

namespace {

template <class F>
bool waitForGuide(F done, int ms = 60000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

TEST(QuickStartGuide, SecondCommandWhileRunningDoesNothingAndAfterCloseStartsAgain)
{
    window()->ShowQuickStartGuide();
    YtAppCommMsgHandler* first = window()->quickStartHandler();
    ASSERT_NE(first, nullptr);
    window()->ShowQuickStartGuide();
    EXPECT_EQ(window()->quickStartHandler(), first);
    first->sendClose();
    ASSERT_TRUE(waitForGuide([] { return window()->quickStartHandler() == nullptr; }));
    window()->ShowQuickStartGuide();
    ASSERT_NE(window()->quickStartHandler(), nullptr);
    window()->quickStartHandler()->sendClose();
    ASSERT_TRUE(waitForGuide([] { return window()->quickStartHandler() == nullptr; }));
}

TEST(QuickStartGuide, StartsInTheProgramsLanguageWhileTheWindowAnswersNothing)
{
    LanguageManager* languages = apptest::app()->languageManager();
    ASSERT_NE(languages, nullptr);
    const QString before = languages->currentLanguage();
    const QString chinese = QStringLiteral("\u7B80\u4F53\u4E2D\u6587");
    ASSERT_TRUE(languages->languages().contains(chinese));
    languages->setLanguage(chinese, false);
    const QString trace = QDir(apptest::root()).filePath(QStringLiteral("guide-trace.txt"));
    qputenv("VEXO_TRACE_FILE", QFile::encodeName(trace));
    window()->ShowQuickStartGuide();
    qunsetenv("VEXO_TRACE_FILE");
    ASSERT_NE(window()->quickStartHandler(), nullptr);
    // The window is held (as by a notice that runs no loop of this test): the guide comes up
    // on its own, already translated.
    QByteArray lines;
    QElapsedTimer t;
    t.start();
    while (!lines.contains(" wizard started") && t.elapsed() < 15000) {
        QThread::msleep(100);
        QFile f(trace);
        if (f.open(QIODevice::ReadOnly))
            lines = f.readAll();
    }
    EXPECT_TRUE(lines.contains(" wizard started")) << lines.constData();
    EXPECT_TRUE(lines.contains(" wizard language ")) << lines.constData();
    EXPECT_TRUE(lines.contains("zh_cn.qm")) << lines.constData();
    EXPECT_LT(lines.indexOf(" wizard language "), lines.indexOf(" wizard started")) << lines.constData();
    window()->quickStartHandler()->sendClose();
    ASSERT_TRUE(waitForGuide([] { return window()->quickStartHandler() == nullptr; }));
    languages->setLanguage(before, false);
}

}  // namespace
