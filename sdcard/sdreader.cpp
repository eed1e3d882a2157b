/*
 * Walks a folder tree depth first, builds an SDData from the headers of the five files in a
 * recording folder, and stores it in a table under a display key. A search runs from
 * onFindAvailDevice through walk and checkFolder to readRecording and storeLocked;
 * onBeginReadBinFile enters at readRecording with a ready file list. The table and the published
 * counts are shared under mutex_, while the walk's counts, visited set and flags are unlocked and
 * belong to the searching thread. Files are opened before the mutex is taken, and signals go out
 * after it is released.
 */
#include "sdcard/sdreader.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kPartCount = SDData::PartCount;

// The part a file name stands for, or -1.
int partOfName(const QString& name)
{
    // readRecording casts the index found here to SDData::Part, so these names must stand in that
    // enum's order. expectedNames() has a different order, with the capture file fourth instead of
    // fifth, and cannot replace this array. The match is exact, including case.
    static const QString names[kPartCount] = {QStringLiteral("T-POSE.bin"), QStringLiteral("A-POSE.bin"),
        QStringLiteral("S-POSE.bin"), QStringLiteral("SteadyPose.bin"), QStringLiteral("CaptureData.bin")};
    for (int i = 0; i < kPartCount; ++i)
        if (name == names[i])
            return i;
    return -1;
}

QString canonicalFolder(const QString& path)
{
    const QString c = QFileInfo(path).canonicalFilePath();
    // canonicalFilePath() is empty for a path that does not exist; the cleaned absolute path then
    // still gives one spelling to compare.
    return c.isEmpty() ? QDir::cleanPath(QFileInfo(path).absoluteFilePath()) : c;
}

// The folder of a file, by the bytes of its path: resolved to its canonical form when it
// can be, else made absolute and clean.
QByteArray canonicalFolderBytes(const QByteArray& filePath)
{
    const int slash = filePath.lastIndexOf('/');
    // "T-POSE.bin" gives ".", "/T-POSE.bin" gives "/", and "/card/rec1/T-POSE.bin" gives
    // "/card/rec1". Without the middle case a file in the root would give an empty path.
    QByteArray dir = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : filePath.left(slash);
    // With a null second argument realpath allocates the result, so it is copied into the
    // QByteArray and then freed here.
    if (char* real = ::realpath(dir.constData(), nullptr)) {
        dir = QByteArray(real);
        ::free(real);
        return dir;
    }
    return QFile::encodeName(canonicalFolder(QFile::decodeName(dir)));
}

QString folderName(const QString& folder)
{
    QString name = QFileInfo(folder).fileName();
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    // The root folder "/" has no file name, so its recording gets a fixed one; a key made here is
    // never empty.
    return name.isEmpty() ? QStringLiteral("Recording") : name;
}

}  // namespace

SDReader::SDReader(QObject* parent)
    : QThread(parent)
{}

SDReader::~SDReader()
{
    quit();
    // A thread cannot wait for its own end, so the wait is left out when the destructor runs in
    // the reader's thread.
    if (QThread::currentThread() != this)
        wait();
}

SDReader* SDReader::instance()
{
    static SDReader* reader = [] {
        // Created without a parent, because Qt refuses to move an object that has one to another
        // thread. After the move, queued slot calls run in the reader's own event loop; a direct
        // call still runs in the caller's thread.
        auto* r = new SDReader;
        r->moveToThread(r);
        return r;
    }();
    return reader;
}

namespace {

QByteArray partOf(const QSharedPointer<const SDData>& d, SDData::Part part)
{
    return d ? d->part(part) : QByteArray();
}

}  // namespace

QVector<char> SDReader::sensorIds(const QString& name) const
{
    const auto d = recording(name);
    return d ? d->sensorIds() : QVector<char>();
}

QByteArray SDReader::tPoseData(const QString& name) const
{
    return partOf(recording(name), SDData::TPose);
}

QByteArray SDReader::aPoseData(const QString& name) const
{
    return partOf(recording(name), SDData::APose);
}

QByteArray SDReader::sPoseData(const QString& name) const
{
    return partOf(recording(name), SDData::SPose);
}

QByteArray SDReader::captureData(const QString& name) const
{
    return partOf(recording(name), SDData::Capture);
}

int SDReader::tPoseSize(const QString& name) const
{
    // Measures the bytes that tPoseData hands out, so asking for a size goes through the same
    // fetch as asking for the data. The three size look-ups below work alike.
    return tPoseData(name).size();
}

int SDReader::aPoseSize(const QString& name) const
{
    return aPoseData(name).size();
}

int SDReader::sPoseSize(const QString& name) const
{
    return sPoseData(name).size();
}

int SDReader::captureSize(const QString& name) const
{
    return captureData(name).size();
}

quint16 SDReader::frequencyOf(const QString& name) const
{
    const auto d = recording(name);
    // Clamped before the narrowing cast: 70000 becomes 65535, where the cast alone would wrap it
    // to 4464.
    return d ? static_cast<quint16>(qMin<uint32_t>(d->dataFrequency(), 0xFFFF)) : 0;
}

zucore::comm::kova::HWCP_VERSION SDReader::sensorVersion(const QString& name, uint8_t sensorId) const
{
    zucore::comm::kova::HWCP_VERSION v = {{0, 0, 0, 0}};
    const auto d = recording(name);
    if (!d)
        return v;
    // The loop does not stop at a match, so if several entries carry the id, the last one decides.
    for (const zucore::solver::MDSensorEntry& e : d->equipment())
        if (e.id() == sensorId)
            for (int i = 0; i < 4; ++i)
                v.field[i] = e.appVersion(i);
    return v;
}

const QStringList& SDReader::expectedNames()
{
    static const QStringList names = {QStringLiteral("T-POSE.bin"), QStringLiteral("A-POSE.bin"),
        QStringLiteral("S-POSE.bin"), QStringLiteral("CaptureData.bin"), QStringLiteral("SteadyPose.bin")};
    return names;
}

QSharedPointer<const SDData> SDReader::recording(const QString& key) const
{
    QMutexLocker lock(&mutex_);
    const auto it = table_.constFind(key);
    // The handle is copied while the lock is held; the copy keeps the recording alive after the
    // lock is gone, even if the entry is replaced or dropped meanwhile.
    return it == table_.constEnd() ? QSharedPointer<const SDData>() : it->data;
}

QStringList SDReader::keys() const
{
    QMutexLocker lock(&mutex_);
    return table_.keys();
}

QString SDReader::keyOfFolder(const QString& folder) const
{
    // Resolved before locking, since it touches the file system. The table is sorted by key and
    // not by folder, hence the scan.
    const QString c = canonicalFolder(folder);
    QMutexLocker lock(&mutex_);
    for (auto it = table_.constBegin(); it != table_.constEnd(); ++it)
        if (it->folder == c)
            return it.key();
    return QString();
}

SDReader::SearchStats SDReader::lastSearch() const
{
    QMutexLocker lock(&mutex_);
    return stats_;
}

void SDReader::beginSearch()
{
    // Resets the running counts only. stats_ keeps the previous result, so lastSearch() does not
    // show a half-finished walk.
    run_ = SearchStats();
    visited_.clear();
    found_ = false;
}

void SDReader::onFindAvailDevice(QString strDir, int)
{
    onFindAvailDevice(strDir);
}

void SDReader::onFindAvailDevice(QString strDir)
{
    beginSearch();
    // Tells onTravelFolder that a search is under way, so that a call made during it, for instance
    // from a directly connected slot, adds to this run instead of clearing its state.
    searching_ = true;
    // The chosen folder itself may be reached through a link; nothing below it is.
    if (!strDir.isEmpty()) {
        const QString root = canonicalFolder(strDir);
        if (QFileInfo(root).isDir())
            walk(QFile::encodeName(root), 0);
    }
    searching_ = false;
    {
        QMutexLocker lock(&mutex_);
        stats_ = run_;
    }
    qDebug().noquote() << QStringLiteral("SDReader: %1 folders, %2 recordings; skipped: %3 unreadable, %4 links, "
                                         "%5 hidden, %6 special, %7 too deep, %8 over the bound, %9 revisited, "
                                         "%10 unlistable")
                              .arg(run_.folders)
                              .arg(run_.recordings)
                              .arg(run_.unreadable)
                              .arg(run_.links)
                              .arg(run_.hidden)
                              .arg(run_.special)
                              .arg(run_.tooDeep)
                              .arg(run_.overLimit)
                              .arg(run_.revisited)
                              .arg(run_.unlistable);
    const QString skipped = skippedText(run_);
    if (!skipped.isEmpty())
        emit sig_searchSkipped(skipped);
    // Also reached for an empty path or one that is not a folder: nothing is walked, zero counts
    // are published and this signal is sent.
    if (!found_)
        emit sig_noAvailRawFile();
}

QString SDReader::skippedText(const SearchStats& s)
{
    // Links, hidden folders, special entries and revisited folders are left out of the text. With
    // unreadable 2 and tooDeep 1 the parts join to "2 recording folders whose files could not be
    // read; 1 folders more than 16 levels deep".
    QStringList parts;
    if (s.unreadable)
        parts << tr("%1 recording folders whose files could not be read").arg(s.unreadable);
    if (s.tooDeep)
        parts << tr("%1 folders more than %2 levels deep").arg(s.tooDeep).arg(kMaxDepth);
    if (s.overLimit)
        parts << tr("%1 folders past the first %2").arg(s.overLimit).arg(kMaxFolders);
    if (s.unlistable)
        parts << tr("%1 folders that could not be opened").arg(s.unlistable);
    if (parts.isEmpty())
        return QString();
    return tr("The search left out %1. Recordings there are not listed.").arg(parts.join(QStringLiteral("; ")));
}

void SDReader::onTravelFolder(QString strDir)
{
    onTravelFolder(strDir, 0);
}

void SDReader::onTravelFolder(QString strDir, int nDepth)
{
    // A call outside a search starts fresh counts and publishes them itself. It reports recordings
    // through checkFolder but sends neither sig_searchSkipped nor sig_noAvailRawFile.
    const bool alone = !searching_;
    if (alone)
        beginSearch();
    const QString dir = canonicalFolder(strDir);
    if (QFileInfo(dir).isDir() && nDepth >= 0 && nDepth <= kMaxDepth)
        walk(QFile::encodeName(dir), nDepth);
    if (alone) {
        QMutexLocker lock(&mutex_);
        stats_ = run_;
    }
}

void SDReader::walk(const QByteArray& path, int depth)
{
    // Tested before opening, so once the bound is reached each further folder costs one count and
    // its contents are not looked at.
    if (run_.folders >= kMaxFolders) {
        ++run_.overLimit;
        return;
    }
    // O_NOFOLLOW applies to the last path component: if the folder was replaced by a link after
    // its parent was listed, the open fails and is counted as a link below.
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ELOOP || errno == ENOTDIR)
            ++run_.links;
        else
            ++run_.unlistable;
        return;
    }
    struct stat self;
    if (::fstat(fd, &self) != 0) {
        ::close(fd);
        ++run_.unlistable;
        return;
    }
    // An inode number is unique only within its device, so the pair is needed to recognise a
    // folder met by another path.
    const QPair<quint64, quint64> id(static_cast<quint64>(self.st_dev), static_cast<quint64>(self.st_ino));
    if (visited_.contains(id)) {
        ::close(fd);
        ++run_.revisited;
        return;
    }
    visited_.insert(id);
    // On success the DIR owns fd and closedir closes it; until then each early return must close
    // fd itself.
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        ++run_.unlistable;
        return;
    }
    ++run_.folders;
    QList<QByteArray> files;
    QList<QByteArray> folders;
    while (dirent* e = ::readdir(dir)) {
        const char* name = e->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
            continue;
        unsigned char type = e->d_type;
        // Some file systems do not fill in d_type, so the type is asked for without following
        // links. DT_FIFO stands in for whatever is not a link, folder or regular file and ends up
        // in the special count.
        if (type == DT_UNKNOWN) {
            struct stat st;
            if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue;  // vanished
            type = S_ISLNK(st.st_mode) ? DT_LNK : S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_FIFO;
        }
        // Tested before the hidden names, so a hidden link counts as a link. Hidden files are
        // dropped without a count.
        if (type == DT_LNK) {
            ++run_.links;
            continue;
        }
        if (name[0] == '.') {
            if (type == DT_DIR)
                ++run_.hidden;
            continue;
        }
        if (type == DT_DIR)
            folders.append(QByteArray(name));
        else if (type == DT_REG)
            files.append(QByteArray(name));
        else
            ++run_.special;
    }
    ::closedir(dir);

    // readdir gives no particular order. Sorting makes the walk repeatable, and with it the "_2",
    // "_3" suffixes given to folders of equal name.
    const auto byName = [](const QByteArray& a, const QByteArray& b) {
        return QFile::decodeName(a) < QFile::decodeName(b);
    };
    std::sort(folders.begin(), folders.end(), byName);
    // The folder is checked before its sub-folders, so a parent gets its key first. A recording
    // folder is still searched further down. The directory is already closed here, so the
    // recursion does not hold one descriptor per level.
    if (checkFolder(path, files))
        found_ = true;
    for (const QByteArray& name : folders) {
        // The search folder has depth 0; a folder at depth 16 is still listed, and its sub-folders
        // are counted as too deep without being opened.
        if (depth + 1 > kMaxDepth) {
            ++run_.tooDeep;
            continue;
        }
        walk(path.endsWith('/') ? path + name : path + '/' + name, depth + 1);
    }
}

bool SDReader::checkFolder(const QByteArray& path, const QList<QByteArray>& files)
{
    // The names' bytes are kept as they are: a folder whose name is not in the local
    // encoding (not UTF-8, say) is read all the same.
    QList<QByteArray> paths;
    int seen = 0;
    for (const QByteArray& f : files) {
        // One bit per part: with five parts the full mask is 31. A second file decoding to a name
        // already seen is passed over, so paths holds one file per part.
        const int part = partOfName(QFile::decodeName(f));
        if (part < 0 || (seen & (1 << part)))
            continue;
        seen |= 1 << part;
        paths.append(path.endsWith('/') ? path + f : path + '/' + f);
    }
    if (seen != (1 << kPartCount) - 1)
        return false;
    // Keeps the expected order, so the capture file is read fourth as in the card's listing.
    const auto order = [](const QByteArray& p) {
        return expectedNames().indexOf(QFile::decodeName(p.mid(p.lastIndexOf('/') + 1)));
    };
    std::sort(
        paths.begin(), paths.end(), [&order](const QByteArray& a, const QByteArray& b) { return order(a) < order(b); });
    QString key;
    if (!readRecording(paths, &key)) {
        ++run_.unreadable;
        return false;
    }
    ++run_.recordings;
    // readRecording has released the mutex by now, so a directly connected slot can look the key
    // up without deadlock.
    emit sig_findedAvailFile(key);
    return true;
}

bool SDReader::onBeginReadBinFile(QStringList fileList)
{
    // The folder comes from the first path and the parts from the file names, so the order of the
    // list matters only for which path is first. No signal is sent and no search count changes.
    QList<QByteArray> paths;
    for (const QString& f : fileList)
        paths.append(QFile::encodeName(f));
    return readRecording(paths, nullptr);
}

bool SDReader::readRecording(const QList<QByteArray>& paths, QString* key)
{
    if (paths.isEmpty())
        return false;
    const QByteArray folder = canonicalFolderBytes(paths.first());
    // Filled completely before it is stored: a failure on the way returns with the table
    // untouched, and an earlier recording of the same folder stays available.
    auto data = QSharedPointer<SDData>::create();
    int seen = 0;
    for (const QByteArray& path : paths) {
        const int part = partOfName(QFile::decodeName(path.mid(path.lastIndexOf('/') + 1)));
        if (part < 0 || (seen & (1 << part)))
            continue;
        zucore::solver::MDReader reader;
        if (!reader.Open(path.constData())) {
            qDebug().noquote() << "SDReader:" << QFile::decodeName(path)
                               << zucore::solver::MDReader::describe(reader.failure());
            return false;
        }
        // Only the headers are read here: the motion bytes are read when they are asked for.
        const int64_t size = reader.wholeMotionSize();
        if (size <= 0) {
            qDebug().noquote() << "SDReader:" << QFile::decodeName(path) << "holds no motion data";
            return false;
        }
        if (part == SDData::Capture) {
            // The equipment is taken from the capture file alone, and while the reader that
            // provides it is still open.
            if (const zucore::solver::MDExKovaEquipInfo* info = reader.equipInfo()) {
                for (const zucore::solver::MDSensorEntry& e : info->entries())
                    data->addEquipment(e.bytes);
                data->setEquipBlock(*info);
            }
        }
        data->setPartFile(static_cast<SDData::Part>(part), path, reader.dataOffset(), size);
        reader.close();
        seen |= 1 << part;
    }
    if (seen != (1 << kPartCount) - 1)
        return false;
    data->setFolder(QFile::decodeName(folder));
    // Held across storeLocked, because finding a free key and inserting under it must be one step;
    // otherwise two readers could pick the same key.
    QMutexLocker lock(&mutex_);
    const QString k = storeLocked(folder, data);
    if (key)
        *key = k;
    return true;
}

QString SDReader::storeLocked(const QByteArray& folder, const QSharedPointer<SDData>& data)
{
    for (auto it = table_.begin(); it != table_.end(); ++it) {
        // Compared by bytes, since two different names on disk may decode to the same text. A
        // known folder keeps its current key, including one given by onChangeFileName; holders of
        // the old SDData keep theirs.
        if (it->folderBytes == folder) {
            data->setName(it.key());
            it->data = data;
            return it.key();
        }
    }
    const QString base = folderName(QFile::decodeName(folder));
    QString key = base;
    // With "Walk" and "Walk_2" taken, a third folder named "Walk" gets "Walk_3".
    for (int n = 2; table_.contains(key); ++n)
        key = QStringLiteral("%1_%2").arg(base).arg(n);
    data->setName(key);
    table_.insert(key, Entry{QFile::decodeName(folder), folder, data});
    return key;
}

bool SDReader::onChangeFileName(QString strOld, QString strNew)
{
    if (strNew.isEmpty() || strNew.contains(QLatin1Char('/')))
        return false;
    QMutexLocker lock(&mutex_);
    const auto it = table_.find(strOld);
    if (it == table_.end())
        return false;
    // Checked after the look-up, so renaming an unknown key to itself is still refused, and before
    // the test for a taken key, which would otherwise refuse it.
    if (strOld == strNew)
        return true;
    if (table_.contains(strNew))
        return false;
    // Copied first, because erasing invalidates the iterator. The entry keeps its folder, so
    // keyOfFolder and a later read still find it under the new key.
    const Entry moved = it.value();
    table_.erase(it);
    table_.insert(strNew, moved);
    return true;
}

void SDReader::onFreeData()
{
    QMap<QString, Entry> dropped;
    {
        QMutexLocker lock(&mutex_);
        // Names chosen by renaming go with the table: a folder read again afterwards is keyed by
        // its folder name.
        dropped.swap(table_);
    }
    // The buffers go here, outside the lock, unless someone still holds them.
}
