// The running instance's local server, spoken to by a QLocalSocket client.
#include "tests/app/shell/application/app_test_env.h"

#include "external/kvlib/include/kvlib.h"
#include "external/kvlib/include/kvlib_test.h"
#include "tests/support/prompts/promptresponder.h"
#include "zucore/solver/coresolver.h"
#include "zucore/solver/playcontroller.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLocalSocket>
#include <QMessageBox>
#include <QTemporaryDir>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

using apptest::app;

namespace {

// Builds one framed record: the bytes "WMSG", four zero bytes, a 32-bit length, the text and a
// closing NUL. The length counts the whole record, its 12-byte header and the NUL included:
// "Active" gives 12 + 6 + 1 = 19.
QByteArray record(const QByteArray& text)
{
    QByteArray r("WMSG");
    const uint32_t n = uint32_t(12 + text.size() + 1);
    r.append(QByteArray(4, '\0'));
    // Lowest byte first, whatever the byte order of the host: 19 goes out as 13 00 00 00 in hex.
    for (int i = 0; i < 4; ++i) r.append(char((n >> (8 * i)) & 0xff));
    return r + text + '\0';
}

// Polls a condition while turning this thread's event loop. The program that answers lives in the
// same process, so sleeping here instead would keep it from reading its sockets. The condition is
// tested before the first turn, and the time limit between turns, so an event handler that blocks
// can run past it. Returns false on a timeout, which callers check.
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

// Returns a connected socket that the caller owns; destroying it ends the connection. The check is
// an EXPECT because gtest's fatal assertions need a function returning void, so after a failed
// connect the caller still gets a socket, though an unconnected one.
std::unique_ptr<QLocalSocket> client()
{
    auto s = std::make_unique<QLocalSocket>();
    s->connectToServer(VexoApplication::instanceServerName());
    EXPECT_TRUE(s->waitForConnected(20000));
    return s;
}

// write() may only fill the socket's buffer; flush() pushes the bytes out without waiting for the
// event loop. The test that sends a record in pieces depends on this.
void send(QLocalSocket& s, const QByteArray& bytes)
{
    s.write(bytes);
    s.flush();
}

const char kNoActor[] = "This recording holds no actor: there is nothing to play.";

// An empty recording written by the solver library: it opens (saying it holds no actor).
QString writeRecording(const QString& path)
{
    KVTestSetWallClock(1767225600000000LL);
    const std::string recorded = KVExportRawData();
    // An empty name means that no recording was started. The caller gets an empty string for this
    // and for a failed rename, and asserts on it.
    if (recorded.empty())
        return QString();
    // The export is ended before its file is moved. QFile::rename() does not overwrite, so a file
    // already at the target has to go first; removing one that is not there does no harm.
    KVStopExportRawData();
    QFile::remove(path);
    return QFile::rename(QString::fromLocal8Bit(recorded.c_str()), path) ? path : QString();
}

// Three paths that are refused silently: one that does not exist, a folder, and an existing file
// of another type. The .bvh file is really created, so its refusal cannot come from its being
// absent.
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

// The running mode is set directly, so the live case needs no device. take.raw may stay empty
// because the answer is No and its content is not needed.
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
    const QString open = writeRecording(dir.filePath("open.raw"));
    ASSERT_FALSE(open.isEmpty());
    auto& core = zucore::solver::CoreSolver::instance();
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(c.question);
        // The file mode case needs a recording that is really open. Its "no actor" message is
        // answered by a responder of this inner block, so it does not count among the prompts
        // checked further down.
        if (c.mode == zucore::solver::CoreSolver::ModeRaw) {
            PromptResponder opening;
            opening.expectMessage(kNoActor, QMessageBox::Ok);
            ASSERT_EQ(app()->OpenFile(open), open);
        }
        // Read after the opening above: in the file mode case this is the path of open.raw, which
        // must still be the open file after the No.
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
        // Both steps undo the case: the file is closed and the mode goes back to none, so the next
        // case and the tests after it do not meet a question caused by this one.
        zucore::solver::PlayController::instance().closeFile(zucore::solver::PlayController::CloseToLive);
        core.setRunningMode(zucore::solver::CoreSolver::ModeNone, false);
        prompts.verify();
    }
}

// A refused file must not leave the program believing that a file is open. If it did, the second
// open would ask whether to close it, and the responder, which expects just the "no actor"
// message, would report a failure.
TEST(InstanceServer, AfterARefusedOpenTheNextOpenAsksNothing)
{
    QTemporaryDir dir;
    // Not a recording: the solver turns to file mode, then refuses it.
    QFile broken(dir.filePath("broken.raw"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a recording");
    broken.close();
    const QString take = writeRecording(dir.filePath("take.raw"));
    ASSERT_FALSE(take.isEmpty());
    auto& pc = zucore::solver::PlayController::instance();
    {
        // whatever the refusal says
        struct AnyOk : PromptHandler {
            // Accepts any prompt with OK, since this test does not fix the wording of the refusal.
            PromptAnswer answer(const PromptRequest&) override
            {
                PromptAnswer a;
                a.button = QMessageBox::Ok;
                return a;
            }
        } ok;
        // The handler is a local object, so the former one is put back before the block ends;
        // otherwise the prompts would keep a pointer to a destroyed object.
        PromptHandler* previous = Prompts::setHandler(&ok);
        EXPECT_TRUE(app()->OpenFile(broken.fileName()).isEmpty());
        Prompts::setHandler(previous);
    }
    ASSERT_TRUE(pc.filePath().empty());
    PromptResponder prompts;  // no question: nothing is open
    prompts.expectMessage(kNoActor, QMessageBox::Ok);
    auto s = client();
    send(*s, record("Open " + take.toLocal8Bit()));
    // The path and the message are awaited separately, so the test does not depend on which of the
    // two comes first.
    EXPECT_TRUE(waitUntil([&] { return QString::fromStdString(pc.filePath()) == take; }));
    EXPECT_TRUE(waitUntil([&] { return prompts.pending() == 0; }));
    prompts.verify();
    EXPECT_EQ(prompts.shown().size(), 1);
    pc.closeFile(zucore::solver::PlayController::CloseToLive);
    zucore::solver::CoreSolver::instance().setRunningMode(zucore::solver::CoreSolver::ModeNone, false);
}

// The live mode is set on purpose: an open that got as far as the mode check would ask about
// connected devices. Seeing just the naming message shows that the name is judged before that
// question.
TEST(InstanceServer, OpenOfARecordingNamedOtherwiseSaysWhyAndAsksNothing)
{
    QTemporaryDir dir;
    const QString take = writeRecording(dir.filePath("take.raw"));
    ASSERT_FALSE(take.isEmpty());
    // The same bytes under a name without the suffix, so the file can be told to be a recording by
    // its content alone.
    const QString renamed = dir.filePath("take");
    ASSERT_TRUE(QFile::rename(take, renamed));
    auto& core = zucore::solver::CoreSolver::instance();
    core.setRunningMode(zucore::solver::CoreSolver::ModeLive, false);
    PromptResponder prompts;
    // The message names the file by its full path but suggests the bare new name, "take.raw".
    prompts.expectMessage(QStringLiteral("%1 is a recording, but only recordings whose name ends in \".raw\" are "
                                         "opened. Rename it to take.raw and open it again.")
                              .arg(renamed),
        QMessageBox::Ok);
    auto s = client();
    send(*s, record("Open " + renamed.toLocal8Bit()));
    EXPECT_TRUE(waitUntil([&] { return prompts.pending() == 0; }));
    prompts.verify();
    EXPECT_EQ(prompts.shown().size(), 1);
    core.setRunningMode(zucore::solver::CoreSolver::ModeNone, false);
}

// Goes through openFile() of the application object instead of the socket. The call returns after
// the question is answered, so no waiting is needed; a No gives an empty result and leaves both
// the open file and the live mode as they were.
TEST(InstanceServer, OpeningFromAModuleWhileHubsStreamAsksTheSameQuestion)
{
    QTemporaryDir dir;
    QFile raw(dir.filePath("take.raw"));
    raw.open(QIODevice::WriteOnly);
    raw.close();
    auto& core = zucore::solver::CoreSolver::instance();
    const std::string before = zucore::solver::PlayController::instance().filePath();
    core.setRunningMode(zucore::solver::CoreSolver::ModeLive, false);
    {
        PromptResponder prompts;
        prompts.expectMessage(
            "There are devices connected, these devices will be sleeped before file open, continue anyway?",
            QMessageBox::No);
        EXPECT_TRUE(app()->openFile(raw.fileName()).isEmpty());
        prompts.verify();
        EXPECT_EQ(prompts.shown().size(), 1);
    }
    EXPECT_EQ(zucore::solver::PlayController::instance().filePath(), before);
    EXPECT_EQ(core.runningMode(), zucore::solver::CoreSolver::ModeLive);
    core.setRunningMode(zucore::solver::CoreSolver::ModeNone, false);
}

TEST(InstanceServer, OpenRequestsAskOneQuestionAtATimeTheLastWaitingOneNext)
{
    // A question stays open as a modal box does, turning the event loop, while four more
    // requests come; they do not open questions of their own, and the last one is asked
    // about next.
    QTemporaryDir dir;
    QStringList paths;
    for (int i = 0; i < 4; ++i) {
        QFile raw(dir.filePath(QStringLiteral("take%1.raw").arg(i)));
        raw.open(QIODevice::WriteOnly);
        raw.close();
        paths << raw.fileName();
    }
    // last.raw alone has to be a real recording, because it is the one that gets opened. The empty
    // take0 is answered with No, and take1 to take3 are replaced by later requests before anyone
    // is asked about them.
    KVTestSetWallClock(1767225600000000LL);
    const std::string recorded = KVExportRawData();
    ASSERT_FALSE(recorded.empty());
    KVStopExportRawData();
    const QString last = dir.filePath("last.raw");
    ASSERT_TRUE(QFile::rename(QString::fromLocal8Bit(recorded.c_str()), last));
    paths << last;

    // Stands in for a modal box and records how prompts nest. Expected course: question 1 (take0)
    // gets No while the other four requests arrive, question 2 (last.raw) gets Yes, and the
    // message that follows gets OK.
    struct Nesting : PromptHandler {
        int depth = 0, deepest = 0, questions = 0;
        QStringList texts;
        std::function<void()> whileFirstIsOpen;
        PromptAnswer answer(const PromptRequest& request) override
        {
            texts << request.text;
            const bool question = request.text.startsWith("A file has been opened");
            questions += question;
            // The depth is raised before it is compared, so a single prompt gives 1 and a prompt
            // opened inside another gives 2. The test demands 1.
            deepest = std::max(deepest, ++depth);
            if (questions == 1 && question && whileFirstIsOpen)
                whileFirstIsOpen();
            --depth;
            PromptAnswer a;
            // Messages other than the question get OK. No to the first question keeps open.raw
            // open, so there is still a file to ask about; Yes to the second lets last.raw take
            // its place.
            a.button = !question ? QMessageBox::Ok : questions == 1 ? QMessageBox::No : QMessageBox::Yes;
            return a;
        }
    } nesting;
    std::vector<std::unique_ptr<QLocalSocket>> more;
    // Waiting for the server to close one connection before opening the next fixes the order of
    // arrival, so last.raw is surely the last request waiting. The wait also turns the event loop
    // inside the unanswered question.
    nesting.whileFirstIsOpen = [&] {
        for (int i = 1; i < paths.size(); ++i) {
            more.push_back(client());
            send(*more.back(), record("Open " + paths[i].toLocal8Bit()));
            EXPECT_TRUE(waitUntil([&] { return more.back()->state() == QLocalSocket::UnconnectedState; }));
        }
    };
    const QString open = writeRecording(dir.filePath("open.raw"));
    ASSERT_FALSE(open.isEmpty());
    {
        PromptResponder opening;
        opening.expectMessage(kNoActor, QMessageBox::Ok);
        ASSERT_EQ(app()->OpenFile(open), open);
    }
    PromptHandler* previous = Prompts::setHandler(&nesting);
    auto& core = zucore::solver::CoreSolver::instance();
    core.setRunningMode(zucore::solver::CoreSolver::ModeRaw, false);
    auto first = client();
    send(*first, record("Open " + paths[0].toLocal8Bit()));
    // The count reaches 2 while the second question is still being answered; the depth of 0 makes
    // sure the answer has been given. The extra turn afterwards gives an unwanted third question
    // the chance to show up.
    EXPECT_TRUE(waitUntil([&] { return nesting.questions == 2 && nesting.depth == 0; }))
        << nesting.texts.join('|').toStdString();
    QCoreApplication::processEvents();
    Prompts::setHandler(previous);
    EXPECT_EQ(nesting.deepest, 1) << nesting.texts.join('|').toStdString();
    EXPECT_EQ(nesting.questions, 2);
    EXPECT_EQ(QString::fromStdString(zucore::solver::PlayController::instance().filePath()), last);
    zucore::solver::PlayController::instance().closeFile(zucore::solver::PlayController::CloseToLive);
    core.setRunningMode(zucore::solver::CoreSolver::ModeNone, false);
}

// Two connections introduce themselves under one name. The map by connection then holds two
// entries and the map by name one. When the first connection ends, the shared name goes, although
// the second is still connected and keeps its own entry in the map by connection.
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
    // Just the first letter is wrong: the length 0x13 is 19, the true size. The size is passed to
    // QByteArray explicitly because the text holds NULs, at which it would otherwise stop.
    send(*bad, QByteArray("XMSG\0\0\0\0\x13\0\0\0Active\0", 19));
    EXPECT_TRUE(waitUntil([&] { return bad->state() == QLocalSocket::UnconnectedState; }));
    auto good = client();
    const QByteArray r = record("Active");
    // The record is cut after the first 4 bytes and again after the 12-byte header, leaving 7
    // bytes of text and NUL. Turning the loop between the pieces lets the server meet an
    // incomplete record twice.
    send(*good, r.left(4));
    QCoreApplication::processEvents();
    send(*good, r.mid(4, 8));
    QCoreApplication::processEvents();
    send(*good, r.mid(12));
    EXPECT_TRUE(waitUntil([&] { return good->state() == QLocalSocket::UnconnectedState; }));
}

TEST(InstanceServer, ActiveBringsBackAMinimizedWindowInItsFormerState)
{
    for (const Qt::WindowState before : {Qt::WindowNoState, Qt::WindowMaximized}) {
        apptest::window()->setWindowState(before);
        apptest::window()->show();
        // Minimized is added to the present state instead of replacing it, so the maximized flag
        // survives and the window can return to it.
        apptest::window()->setWindowState(apptest::window()->windowState() | Qt::WindowMinimized);
        ASSERT_TRUE(apptest::window()->isMinimized());
        auto peer = client();
        send(*peer, record("Active"));
        EXPECT_TRUE(waitUntil([] { return !apptest::window()->isMinimized(); })) << before;
        EXPECT_TRUE(apptest::window()->isVisible());
        // Compares the maximized bit alone, since the window state may carry other flags, such as
        // the active one.
        EXPECT_EQ(apptest::window()->windowState() & Qt::WindowMaximized, before & Qt::WindowMaximized);
    }
    apptest::window()->setWindowState(Qt::WindowNoState);
}

}  // namespace
