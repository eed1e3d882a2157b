// The quick-start guide started as a child: one at a time, told to close, startable again.
#include "tests/app/shell/application/app_test_env.h"

#include "app/shell/sdkhost/ytappcommmsghandler.h"

#include <QElapsedTimer>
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

}  // namespace
