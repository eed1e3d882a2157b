// The running instance's local server, spoken to by a QLocalSocket client.
#include "tests/app/shell/application/app_test_env.h"

#include "tests/support/prompts/promptresponder.h"
#include "zucore/solver/coresolver.h"
#include "zucore/solver/playcontroller.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLocalSocket>
#include <QMessageBox>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using apptest::app;

namespace {

QByteArray record(const QByteArray& text)
{
    QByteArray r("WMSG");
    const uint32_t n = uint32_t(12 + text.size() + 1);
    r.append(QByteArray(4, '\0'));
    for (int i = 0; i < 4; ++i) r.append(char((n >> (8 * i)) & 0xff));
    return r + text + '\0';
}

template <class F>
bool waitUntil(F done, int ms = 20000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

std::unique_ptr<QLocalSocket> client()
{
    auto s = std::make_unique<QLocalSocket>();
    s->connectToServer(VexoApplication::instanceServerName());
    EXPECT_TRUE(s->waitForConnected(20000));
    return s;
}

void send(QLocalSocket& s, const QByteArray& bytes)
{
    s.write(bytes);
    s.flush();
}

TEST(InstanceServer, OpenOfAMissingFileAFolderOrABvhDoesNothing)
{
    QTemporaryDir dir;
    QFile bvh(dir.filePath("a.bvh"));
    bvh.open(QIODevice::WriteOnly);
    bvh.close();
    PromptResponder prompts;  // any prompt fails the test
    for (const QString& path : {dir.filePath("gone.raw"), dir.path(), bvh.fileName()}) {
        auto s = client();
        send(*s, record("Open " + path.toLocal8Bit()));
        // The server closes the connection after an "Open " record.
        EXPECT_TRUE(waitUntil([&] { return s->state() == QLocalSocket::UnconnectedState; })) << path.toStdString();
    }
    EXPECT_TRUE(prompts.shown().isEmpty());
}

TEST(InstanceServer, LiveAndFileModesAskAndNoOpensNothing)
{
    struct ModeCase
    {
        int mode;
        const char* question;
    };
    const ModeCase cases[] = {
        {zucore::solver::CoreSolver::ModeLive,
         "There are devices connected, these devices will be sleeped before file open, continue anyway?"},
        {zucore::solver::CoreSolver::ModeRaw, "A file has been opened, close this opened file and continue?"},
    };
    QTemporaryDir dir;
    QFile raw(dir.filePath("take.raw"));
    raw.open(QIODevice::WriteOnly);
    raw.close();
    auto& core = zucore::solver::CoreSolver::instance();
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(c.question);
        const std::string before = zucore::solver::PlayController::instance().filePath();
        core.setRunningMode(c.mode, false);
        PromptResponder prompts;
        prompts.expectMessage(c.question, QMessageBox::No);
        auto s = client();
        send(*s, record("Open " + raw.fileName().toLocal8Bit()));
        EXPECT_TRUE(waitUntil([&] { return prompts.pending() == 0; }));
        // only the question: No opens nothing and asks nothing more
        QCoreApplication::processEvents();
        EXPECT_EQ(prompts.shown().size(), 1);
        EXPECT_EQ(zucore::solver::PlayController::instance().filePath(), before);
        core.setRunningMode(zucore::solver::CoreSolver::ModeNone, false);
        prompts.verify();
    }
}

TEST(InstanceServer, SelfIntroductionsKeepTheLastNameAndEitherDisconnectRemovesIt)
{
    auto a = client();
    auto b = client();
    send(*a, record("Self Introduction peer"));
    ASSERT_TRUE(waitUntil([] { return app()->namesByPeer().size() == 1; }));
    send(*b, record("Self Introduction peer"));
    ASSERT_TRUE(waitUntil([] { return app()->namesByPeer().size() == 2; }));
    EXPECT_EQ(app()->peersByName().size(), 1);
    a->disconnectFromServer();
    EXPECT_TRUE(waitUntil([] { return app()->peersByName().isEmpty(); }));
    EXPECT_EQ(app()->namesByPeer().size(), 1);
}

TEST(InstanceServer, BrokenRecordsCloseTheConnectionAndActiveIsHandledWhenSplit)
{
    auto bad = client();
    send(*bad, QByteArray("XMSG\0\0\0\0\x13\0\0\0Active\0", 19));
    EXPECT_TRUE(waitUntil([&] { return bad->state() == QLocalSocket::UnconnectedState; }));
    auto good = client();
    const QByteArray r = record("Active");
    send(*good, r.left(4));
    QCoreApplication::processEvents();
    send(*good, r.mid(4, 8));
    QCoreApplication::processEvents();
    send(*good, r.mid(12));
    EXPECT_TRUE(waitUntil([&] { return good->state() == QLocalSocket::UnconnectedState; }));
}

}  // namespace
