#pragma once
// The parameters module on a test main window beside the work-directory module, its panels
// found by type, and typing into their fields as a user does.
#include "app/actorsetup/actorsetupmodules.h"
#include "app/actorsetup/paramanagermodule.h"
#include "app/recording/recordingmodules.h"
#include "common/folders/ytfoldermanager.h"
#include "external/kvlib/include/kvlib_test.h"
#include "tests/app/actorsetup/support/actorsetupenv.h"
#include "tests/zucore/solver/solver_test_util.h"

#include <QDir>
#include <QFocusEvent>
#include <QLineEdit>
#include <QTest>

namespace panelstest {

using namespace actorsetuptest;

// Types `text` into a field as a user: focus, select all, keys, then the focus leaves.
inline void type(QLineEdit* edit, const QString& text)
{
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
}

// The focus enters and leaves a field without a key.
inline void passThrough(QLineEdit* edit)
{
    QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
    QCoreApplication::sendEvent(edit, &in);
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QCoreApplication::sendEvent(edit, &out);
}

// The library's calls while `act` runs, with their arguments.
inline std::vector<std::string> tracedCalls(const std::function<void()>& act)
{
    KVTestEnableTrace(2);
    solvertest::takeTrace();
    act();
    std::vector<std::string> calls = solvertest::takeTrace();
    KVTestEnableTrace(0);
    return calls;
}

inline size_t countStarting(const std::vector<std::string>& calls, const std::string& prefix)
{
    size_t n = 0;
    for (const std::string& c : calls)
        n += c.rfind(prefix, 0) == 0;
    return n;
}

class PanelsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        env.reset(new Env({{"DirModule", &createDirModule}, {"ParaManagerModule", &createParaManagerModule}}));
        for (IModule* m : env->sdk->modules())
            if (auto* p = dynamic_cast<ParaManagerModule*>(m))
                module = p;
        ASSERT_NE(module, nullptr);
        env->host.window.resize(1200, 800);
        env->host.window.show();
    }
    void TearDown() override
    {
        removeAllActors();
        env.reset();
        drain();
        // Device actors' files saved here would be read by the next test's actors.
        QDir(YTFolderManager::makeFolderPath(YTFolderManager::userAppDataFolder(), {"DevParams"})).removeRecursively();
    }

    std::unique_ptr<Env> env;
    ParaManagerModule* module = nullptr;
};

}  // namespace panelstest
