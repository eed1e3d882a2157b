/*
 * Loads both lists from the settings store at construction, writes them back after each change and
 * once more on destruction. New entries go through one shared helper that moves repeats to the
 * front and trims the tail; then the lists are stored and the matching menu signal is emitted.
 * Notices from the playback source are posted through the handoff before they touch the lists.
 */
#include "app/shell/feedback/ytrecentrecorder.h"

#include "app/shell/feedback/guihandoff.h"
#include "app/shell/feedback/recentlist.h"
#include "app/shell/feedback/ytguimanager.h"
#include "common/folders/ytfoldermanager.h"
#include "app/shell/shellcontext.h"

#include <QFileInfo>
#include <QSettings>

namespace {

const char* const kFilesKey = "UserTrack/RecentFile";
const char* const kDirectoriesKey = "UserTrack/RecentWorkDirectory";

} // namespace

YTRecentRecorder::YTRecentRecorder(QObject* parent, PlaybackSource* playback)
    : QObject(parent), m_playback(playback), m_handoff(new GuiHandoff(this))
{
    if (QSettings* s = shellContext().settings) {
        m_files = RecentList::parse(s->value(QLatin1String(kFilesKey)).toString());
        m_directories = RecentList::parse(s->value(QLatin1String(kDirectoriesKey)).toString());
    }
    if (m_playback)
        m_playback->addDelegate(this);
}

YTRecentRecorder::~YTRecentRecorder()
{
    // The playback source is called here, so it must outlive this object.
    if (m_playback)
        m_playback->removeDelegate(this);
    store();
}

void YTRecentRecorder::store() const
{
    if (QSettings* s = shellContext().settings) {
        s->setValue(QLatin1String(kFilesKey), RecentList::serialise(m_files));
        s->setValue(QLatin1String(kDirectoriesKey), RecentList::serialise(m_directories));
    }
}

bool YTRecentRecorder::addTo(QStringList& list, const QString& entry, int max)
{
    if (entry.isEmpty())
        return false;
    // Walks backwards so that removing an entry leaves the indexes still to be visited unchanged.
    // A repeated entry thereby moves to the front instead of appearing twice.
    for (int i = list.size() - 1; i >= 0; --i)
        if (list.at(i).compare(entry, RecentList::pathCase()) == 0)
            list.removeAt(i);
    // Leaves room for the new entry: with max 5 and five entries kept, one is dropped and the
    // prepend brings the list back to five.
    while (list.size() > max - 1)
        list.removeLast();
    list.prepend(entry);
    return true;
}

bool YTRecentRecorder::addRecentFile(const QString& path)
{
    if (!addTo(m_files, path, kMaxFiles))
        return false;
    store();
    emit UpdateRecentFileMenu();
    return true;
}

bool YTRecentRecorder::addRecentWorkDirectory(const QString& directory)
{
    if (!addTo(m_directories, directory, kMaxDirectories))
        return false;
    store();
    emit UpdateRecentWorkDirectoryMenu();
    return true;
}

void YTRecentRecorder::openRecentFile(const QString& path)
{
    if (QFileInfo::exists(path)) {
        if (addRecentFile(path))
            addRecentWorkDirectory(QFileInfo(path).path());
        return;
    }
    m_files.removeAll(path);
    store();
    emit UpdateRecentFileMenu();
}

void YTRecentRecorder::openWorkDirectory(const QString& directory)
{
    if (!QFileInfo(directory).isDir()) {
        if (YTGuiManager* gui = shellContext().guiManager)
            gui->messageBox(tr("This Directory does not exist."), 0);
        m_directories.removeAll(directory);
        store();
        emit UpdateRecentWorkDirectoryMenu();
        return;
    }
    addRecentWorkDirectory(directory);
}

QDir YTRecentRecorder::currentWorkDirectory() const
{
    if (!m_directories.isEmpty())
        return QDir(m_directories.first());
    return QDir(YTFolderManager::documentsFolder() + QStringLiteral("/Motion Files"));
}

void YTRecentRecorder::fileOpened(const std::string& path)
{
    // Copied into a QString before posting, so the lambda does not depend on the caller's string
    // still existing when it runs.
    const QString opened = QString::fromLocal8Bit(path.c_str(), int(path.size()));
    m_handoff->post([this, opened] { openRecentFile(opened); });
}
