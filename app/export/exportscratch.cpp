#include "app/export/exportscratch.h"

#include <QByteArray>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QRegularExpression>
#include <QStringList>
#include <QSaveFile>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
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

// When process `pid` began (clock ticks after boot, /proc/<pid>/stat), or -1 when it does not run.
qint64 processStart(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray stat = f.read(4096);
    // The fields after the command's name, which ends at the last ')': state is the third.
    const int end = stat.lastIndexOf(')');
    if (end < 0)
        return -1;
    const QList<QByteArray> fields = stat.mid(end + 1).simplified().split(' ');
    constexpr int kStartTime = 22 - 3;
    bool ok = false;
    const qint64 started = fields.size() > kStartTime ? fields.at(kStartTime).toLongLong(&ok) : -1;
    return ok ? started : -1;
}

// True when the note names another process that still runs: the run is that process's.
bool anotherLiveRun(const QByteArray& text)
{
    const QJsonObject process = QJsonDocument::fromJson(text).object().value(QStringLiteral("process")).toObject();
    const qint64 pid = process.value(QStringLiteral("pid")).toVariant().toLongLong();
    const qint64 started = process.value(QStringLiteral("started")).toVariant().toLongLong();
    return pid > 0 && pid != ::getpid() && started >= 0 && processStart(pid) == started;
}

// The folders in which a run makes things of its own, and the names it gives them there.
// Opened without following links below `base`, which is the program's own choice.
struct Place {
    QString base;                // followed as it is
    QRegularExpression pattern;  // the rest of the path below base
};

QString cleanBase(const QString& path)
{
    return QDir::cleanPath(path);
}

std::vector<Place> places()
{
    const QString tmp = cleanBase(QDir::tempPath());
    std::vector<Place> out;
    // The conversion's private folder and the files in it.
    out.push_back({tmp, QRegularExpression(QStringLiteral("\\Avexo-export-[A-Za-z0-9]{6}(/[^/]+)?\\z"))});
    // The solver's own export files, in its temporary folder.
    const QRegularExpression solverFile(QStringLiteral("\\A(bvh|calc)_[0-9]+_[0-9]{8}_[0-9]{6}_[0-9]+\\.(bvh|calc)\\z"));
    const QString data = YTFolderManager::userAppDataFolder();
    if (!data.isEmpty())
        out.push_back({cleanBase(data + QStringLiteral("/CoreSolver/tmp")), solverFile});
    out.push_back({cleanBase(tmp + QStringLiteral("/kvlib-%1").arg(::getuid())), solverFile});
    return out;
}

// The hidden name a run gives what it writes beside a target: "." + the target's name + "."
// and six letters or digits (or ".part" and six), and the same with ".nubs" while a biped file
// is finished.
bool besideTargetName(const QString& name)
{
    static const QRegularExpression hidden(QStringLiteral("\\A\\.[^/]+\\.(part)?[A-Za-z0-9]{6}(\\.nubs)?\\z"));
    return hidden.match(name).hasMatch();
}

// A descriptor of folder `parts` below `from`, each opened without following a link; -1 when
// one is missing, a link or no folder.
int openBelow(int from, const QStringList& parts)
{
    int fd = ::dup(from);
    for (const QString& part : parts) {
        if (fd < 0)
            return -1;
        const int next = ::openat(fd, encoded(part).constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        ::close(fd);
        fd = next;
    }
    return fd;
}

// The folder that holds `path`, opened without following links below where a run makes
// things, with the last part of the path in `leaf`; -2 when the path is none a run makes, -1
// when its folder is gone (or is reached through a link).
int openParentOfOurs(const QString& path, bool folder, QString* leaf)
{
    QStringList parts;
    int base = -1;
    for (const Place& place : places()) {
        const QString prefix = place.base == QLatin1String("/") ? place.base : place.base + QLatin1Char('/');
        if (!path.startsWith(prefix))
            continue;
        const QString rest = path.mid(prefix.size());
        if (!place.pattern.match(rest).hasMatch())
            continue;
        parts = rest.split(QLatin1Char('/'));
        // Only files lie in a folder of the run's; only the private folder itself is a folder.
        if (folder != (parts.size() == 1 && rest.startsWith(QLatin1String("vexo-export-"))))
            return -2;
        base = ::open(encoded(place.base).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        break;
    }
    if (base < 0) {
        // Beside a target: every folder from the root opened without following links.
        parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        if (folder || parts.isEmpty() || !besideTargetName(parts.last()))
            return -2;
        base = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    }
    if (base < 0 || parts.isEmpty())
        return -1;
    *leaf = parts.takeLast();
    const int parent = openBelow(base, parts);
    ::close(base);
    return parent;
}

// Removes `path` when it is one a run makes, a file (or, for `folder`, an empty folder) of
// this user's; true when removed.
bool removeOurs(const QString& path, bool folder, bool* refused)
{
    QString leaf;
    const int parent = openParentOfOurs(path, folder, &leaf);
    if (parent < 0) {
        *refused = parent == -2;
        return false;
    }
    const QByteArray name = encoded(leaf);
    struct stat st;
    bool removed = false;
    if (::fstatat(parent, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_uid == ::getuid()) {
        if (!folder && S_ISREG(st.st_mode))
            removed = ::unlinkat(parent, name.constData(), 0) == 0;
        else if (folder && S_ISDIR(st.st_mode))
            removed = ::unlinkat(parent, name.constData(), AT_REMOVEDIR) == 0;
    }
    ::close(parent);
    return removed;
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
        // Whose run it is: a start while that process lives leaves the run alone.
        QJsonObject process;
        process.insert(QStringLiteral("pid"), static_cast<qint64>(::getpid()));
        process.insert(QStringLiteral("started"), processStart(::getpid()));
        note.insert(QStringLiteral("process"), process);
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
    if (read && anotherLiveRun(text)) {
        // Another copy of the program is in the middle of this run.
        qWarning().noquote() << "The export's note" << path << "is of a run of another process that still runs; left as it is.";
        return 0;
    }
    if (read) {
        std::vector<Made> noted = notedPaths(text);
        made.insert(made.end(), noted.begin(), noted.end());
    }
    int removed = 0;
    QStringList refused;
    // Files first, the last made first; then the folders, which hold none of the run's files
    // by then and are removed only when empty. Only what lies where a run makes things and
    // bears the name the run gives it: anything else a note names is left alone.
    for (bool folders : {false, true}) {
        for (auto it = made.rbegin(); it != made.rend(); ++it) {
            if (it->folder != folders)
                continue;
            bool no = false;
            if (removeOurs(it->path, it->folder, &no))
                ++removed;
            if (no)
                refused << it->path;
        }
    }
    if (!refused.isEmpty())
        qWarning().noquote() << "The export's note" << path << "named" << refused.size()
                             << "paths that no export run makes; they are left as they are:"
                             << refused.join(QStringLiteral(", "));
    if (read)
        ::unlink(encoded(path).constData());
    return removed;
}

}  // namespace exportscratch
