#include "app/output/remoterefusals.h"

#include "zusdk/zuapplication.h"
#include "zusdk/zuuimanager.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <atomic>
#include <mutex>

namespace broadcast {

const char kAllowRemoteControlKey[] = "Settings/Broadcast/AllowRemoteControl";

namespace {

std::atomic<int> g_count{0};
std::atomic<bool> g_posted{false};  // one status update waiting on the GUI thread at most
std::mutex g_lock;
QString g_lastPeer;

void showOnGuiThread()
{
    g_posted = false;
    QString peer;
    {
        std::lock_guard<std::mutex> hold(g_lock);
        peer = g_lastPeer;
    }
    if (ZUApplication* app = ZUApplication::instance())
        if (ZUUIManager* ui = app->uiManager())
            ui->showStatusMessage(refusedRemoteText(g_count.load(), peer), 1, false, false);
}

}  // namespace

QString refusedRemoteText(int count, const QString& peer)
{
    return QCoreApplication::translate("BroadcastRemote",
        "Remote control is off: %n command(s) from other computers refused (last from "
        "%1). Tick \"Allow remote control\" on the Broadcasting page to accept them.",
        nullptr, count)
        .arg(peer);
}

void noteRefusedRemote(const QString& peer)
{
    {
        std::lock_guard<std::mutex> hold(g_lock);
        g_lastPeer = peer;
    }
    ++g_count;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || g_posted.exchange(true))
        return;
    QMetaObject::invokeMethod(app, &showOnGuiThread, Qt::QueuedConnection);
}

int refusedRemoteCount()
{
    return g_count.load();
}

QString lastRefusedPeer()
{
    std::lock_guard<std::mutex> hold(g_lock);
    return g_lastPeer;
}

void resetRefusedRemote()
{
    g_count = 0;
}

}  // namespace broadcast
