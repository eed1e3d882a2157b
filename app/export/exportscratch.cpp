#include "app/export/exportscratch.h"

#include <QByteArray>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QSaveFile>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "common/folders/ytfoldermanager.h"
#include "zucore/solver/baseexporter.h"

namespace exportscratch {

namespace {

// A note is a path or two per actor of a run; anything larger is not one of ours.
constexpr qint64 kNoteLimit = 256 * 1024;

struct Made {
    QString path;
    bool folder = false;
};

QByteArray encoded(const QString& path)
{
    return QFile::encodeName(path);
}

// The paths of the run in hand, in the order they were noted, kept on disk as they grow.
class Journal : public zucore::solver::ScratchObserver
{
public:
    void willMake(const std::string& path, bool folder) override
    {
        std::lock_guard<std::mutex> lk(mutex_);
        made_.push_back({QFile::decodeName(QByteArray::fromStdString(path)), folder});
        write();
    }
    void notMade(const std::string& path) override
    {
        const QString p = QFile::decodeName(QByteArray::fromStdString(path));
        std::lock_guard<std::mutex> lk(mutex_);
        for (auto it = made_.rbegin(); it != made_.rend(); ++it)
            if (it->path == p) {
                made_.erase(std::next(it).base());
                break;
            }
        write();
    }
    std::vector<Made> take()
    {
        std::lock_guard<std::mutex> lk(mutex_);
        return std::exchange(made_, {});
    }

private:
    // Mutex held.
    void write()
    {
        const QString path = notePath();
        if (path.isEmpty())
            return;
        QJsonArray made;
        for (const Made& m : made_) {
            QJsonObject o;
            o.insert(QStringLiteral("path"), m.path);
            if (m.folder)
                o.insert(QStringLiteral("folder"), true);
            made.append(o);
        }
        QJsonObject note;
        note.insert(QStringLiteral("made"), made);
        QSaveFile f(path);
        const bool ok = f.open(QIODevice::WriteOnly) &&
            f.write(QJsonDocument(note).toJson(QJsonDocument::Compact)) >= 0 && f.commit();
        if (!ok && !warned_) {
            // The run goes on; only a start after a crash in its middle misses its files.
            qWarning().noquote() << "The export's note" << path << "cannot be written:" << f.errorString();
            warned_ = true;
        }
    }

    std::mutex mutex_;
    std::vector<Made> made_;
    bool warned_ = false;
};

Journal& journal()
{
    static Journal j;
    return j;
}

// The note's text when it is a regular file of at most kNoteLimit bytes; opening never waits
// (a FIFO or device by that name is not read).
bool readNote(const QString& path, QByteArray* text, bool* regular)
{
    *regular = false;
    const int fd = ::open(encoded(path).constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    *regular = true;
    if (st.st_size > kNoteLimit) {
        ::close(fd);
        qWarning().noquote() << "The export's note" << path << "is larger than any note; it is left as it is.";
        return false;
    }
    text->resize(static_cast<int>(kNoteLimit) + 1);
    qint64 got = 0;
    while (got < text->size()) {
        const ssize_t r = ::read(fd, text->data() + got, static_cast<size_t>(text->size() - got));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            break;
        got += r;
    }
    ::close(fd);
    if (got > kNoteLimit)
        return false;
    text->resize(static_cast<int>(got));
    return true;
}

// The paths a note of this form names; none from a note of an earlier form, which named the
// targets and patterns around them rather than the files a run made.
std::vector<Made> notedPaths(const QByteArray& text)
{
    std::vector<Made> out;
    const QJsonObject note = QJsonDocument::fromJson(text).object();
    for (const QJsonValue& v : note.value(QStringLiteral("made")).toArray()) {
        const QJsonObject o = v.toObject();
        const QString path = o.value(QStringLiteral("path")).toString();
        // Only whole, plain absolute paths.
        if (path.isEmpty() || !QDir::isAbsolutePath(path) || QDir::cleanPath(path) != path)
            continue;
        out.push_back({path, o.value(QStringLiteral("folder")).toBool()});
    }
    return out;
}

}  // namespace

QString notePath()
{
    const QString folder = YTFolderManager::userAppDataFolder();
    return folder.isEmpty() ? QString() : QDir(folder).filePath(QStringLiteral("ExportRun.json"));
}

qint64 noteLimit()
{
    return kNoteLimit;
}

void install()
{
    zucore::solver::setScratchObserver(&journal());
}

void beginRun()
{
    sweep();
}

int sweep()
{
    std::vector<Made> made = journal().take();
    const QString path = notePath();
    bool regular = false;
    QByteArray text;
    const bool read = !path.isEmpty() && readNote(path, &text, &regular);
    if (read) {
        std::vector<Made> noted = notedPaths(text);
        made.insert(made.end(), noted.begin(), noted.end());
    }
    int removed = 0;
    // Files first, the last made first; then the folders, which hold none of the run's files
    // by then and are removed only when empty.
    for (auto it = made.rbegin(); it != made.rend(); ++it) {
        if (it->folder)
            continue;
        struct stat st;
        const QByteArray p = encoded(it->path);
        if (::lstat(p.constData(), &st) == 0 && S_ISREG(st.st_mode) && ::unlink(p.constData()) == 0)
            ++removed;
    }
    for (auto it = made.rbegin(); it != made.rend(); ++it) {
        if (!it->folder)
            continue;
        struct stat st;
        const QByteArray p = encoded(it->path);
        if (::lstat(p.constData(), &st) == 0 && S_ISDIR(st.st_mode) && ::rmdir(p.constData()) == 0)
            ++removed;
    }
    if (read)
        ::unlink(encoded(path).constData());
    return removed;
}

}  // namespace exportscratch
