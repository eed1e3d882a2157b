/*
 * Opens folders through the desktop's URL handler, and shows a file by calling the file manager
 * over D-Bus, turning to the plain folder when that call cannot be made or fails. Callers reach an
 * opener through folderOpener(), which returns the installed one or else a function-local static.
 * The installed pointer is borrowed, so whoever installs an opener keeps it alive until it is
 * replaced.
 */
#include "platform/desktop/opener.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFileInfo>
#include <QObject>
#include <QUrl>

namespace platform {
namespace {

class DesktopFolderOpener : public FolderOpener
{
public:
    bool openFolder(const QString& absolutePath) override
    {
        return QDesktopServices::openUrl(QUrl::fromLocalFile(absolutePath));
    }

    // The freedesktop file-manager interface over the session bus; no command line, no
    // shell, never waiting on the GUI thread.
    void showInFolder(const QString& absoluteFilePath) override
    {
        const QString folder = QFileInfo(absoluteFilePath).absolutePath();
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected()) {
            openFolder(folder);
            return;
        }
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
        call << QStringList{QUrl::fromLocalFile(absoluteFilePath).toString()} << QString();
        // The call gives up after 5000 ms, and a timeout also arrives as an error in finished. The
        // watcher has no parent and deletes itself there; the lambda uses this, so the opener must
        // outlive a pending call.
        auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000));
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [this, folder](QDBusPendingCallWatcher* w) {
            if (w->isError()) openFolder(folder);
            w->deleteLater();
        });
    }
};

DesktopFolderOpener& desktopOpener()
{
    static DesktopFolderOpener opener;
    return opener;
}

FolderOpener* g_opener = nullptr;

}  // namespace

FolderOpener& folderOpener()
{
    return g_opener ? *g_opener : desktopOpener();
}

FolderOpener* setFolderOpener(FolderOpener* opener)
{
    FolderOpener* previous = g_opener;
    g_opener = opener;
    return previous;
}

}  // namespace platform
