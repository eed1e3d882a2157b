/*
 * Reads, edits and stores named sets of body segment lengths as small XML documents. At
 * construction the manager parses the files of its folder into profiles it owns; its destructor
 * writes back the new and changed ones. An edit runs between beginEdit and endEdit, which tell the
 * manager's delegates before and after it and mark the profile for writing. One segment index, 0
 * to 11, joins the struct members, the texts in the file and the write order. The lengths sit
 * behind a shared pointer, so an edit through one copy shows in the others.
 */
#include "zusdk/bodydimension.h"

#include "common/folders/safefilename.h"
#include "common/folders/savefile.h"
#include "common/folders/ytfoldermanager.h"
#include "common/xmlguard/xmlguard.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <memory>

namespace bodydimension_impl {

// Position i must mean the same segment here and in kDescNames: parse finds i from the text and
// stores through at(i). Index 3, for example, is head here and "Head" there.
double BodySegmentLengths::*const kMembers[BodySegmentLengths::kCount] = {
    &BodySegmentLengths::body,         &BodySegmentLengths::footLength, &BodySegmentLengths::forearm,
    &BodySegmentLengths::head,         &BodySegmentLengths::heelHeight, &BodySegmentLengths::hipWidth,
    &BodySegmentLengths::lowerLeg,     &BodySegmentLengths::neck,       &BodySegmentLengths::palm,
    &BodySegmentLengths::shoulderWidth, &BodySegmentLengths::upperArm,  &BodySegmentLengths::upperLeg,
};

// These texts are part of the file format: parse compares them exactly, case included, so after a
// change values stored under the old text are ignored.
const char* const kDescNames[BodySegmentLengths::kCount] = {
    "Body", "Foot length", "Forearm", "Head", "Heel height", "Hip width",
    "Lower leg", "Neck", "Palm", "Shoulder width", "Upper arm", "Upper leg",
};

// Order of the "desc" elements in a written file, by position.
const int kWriteOrder[BodySegmentLengths::kCount] = {3, 7, 0, 9, 10, 2, 8, 5, 11, 6, 4, 1};

class BodyDimensionPrivate : public ZUDPtr
{
public:
    std::shared_ptr<BodySegmentLengths> lengths = std::make_shared<BodySegmentLengths>();
    QString name = QStringLiteral("Male170");
    QString filePath;
    // Set by setName and endEdit; the manager's destructor skips a profile that has a file and is
    // not modified.
    bool modified = false;
    bool managed = false;
    BodyDimensionManager* manager = nullptr;  // only for the manager's own profiles
};

class BodyDimensionManagerPrivate : public ZUDPtr
{
public:
    QList<BodyDimensionManager::IDelegate*> delegates;
    BodyDimensionManager::IDelegate* currentDelegate = nullptr;
    QList<BodyDimension*> profiles;
    QString folder;
    int skipped = 0;
};

bool readFile(const QString& path, QByteArray* out)
{
    if (!QFileInfo(path).isFile())
        return false;
    QString why;
    if (!xmlguard::readFile(path, out, &why)) {
        qWarning() << "body profile refused:" << path << why;
        return false;
    }
    return true;
}

}  // namespace bodydimension_impl

using namespace bodydimension_impl;

// The index is not checked: callers stay within 0 to 11, whereas descName answers null outside
// that range.
double& BodySegmentLengths::at(int index)
{
    return this->*kMembers[index];
}

double BodySegmentLengths::at(int index) const
{
    return this->*kMembers[index];
}

const char* BodySegmentLengths::descName(int index)
{
    return (index >= 0 && index < kCount) ? kDescNames[index] : nullptr;
}

// ---- BodyDimension

BodyDimension::BodyDimension(const BodySegmentLengths& lengths)
    : ZUQPtr(new BodyDimensionPrivate)
{
    *d_func<BodyDimensionPrivate>()->lengths = lengths;
}

// Parses into locals first, so a failed read keeps the default name and lengths. The path is not
// remembered: filePath stays empty.
BodyDimension::BodyDimension(const QString& path)
    : ZUQPtr(new BodyDimensionPrivate)
{
    auto* d = d_func<BodyDimensionPrivate>();
    QByteArray data;
    if (!readFile(path, &data))
        return;
    QString name;
    BodySegmentLengths lengths;
    if (parse(data, &name, &lengths)) {
        d->name = name;
        *d->lengths = lengths;
    }
}

// Shares the lengths object instead of copying the numbers, so an edit through either profile is
// seen by both. The manager pointer stays null here; addBodyDimension sets it on the copy it
// makes.
BodyDimension::BodyDimension(const BodyDimension& other)
    : ZUQPtr(new BodyDimensionPrivate)
{
    auto* d = d_func<BodyDimensionPrivate>();
    const auto* o = other.d_func<BodyDimensionPrivate>();
    d->lengths = o->lengths;
    d->name = o->name;
    d->filePath = o->filePath;
    d->modified = o->modified;
    d->managed = o->managed;
}

BodyDimension::~BodyDimension() = default;

QString BodyDimension::name() const
{
    return d_func<BodyDimensionPrivate>()->name;
}

void BodyDimension::setName(const QString& name)
{
    auto* d = d_func<BodyDimensionPrivate>();
    if (d->name == name)
        return;
    d->name = name;
    d->modified = true;  // a renamed profile is written back
}

const BodySegmentLengths* BodyDimension::lengths() const
{
    return d_func<BodyDimensionPrivate>()->lengths.get();
}

// The result is writable at once, so delegates are told first, while the old values still stand.
// Follow the changes with endEdit: without it nothing marks the profile as modified.
BodySegmentLengths* BodyDimension::beginEdit()
{
    auto* d = d_func<BodyDimensionPrivate>();
    if (d->managed && d->manager)
        d->manager->notify([this](BodyDimensionManager::IDelegate* g) { g->OnBodyDimensionAboutToChange(this); });
    return d->lengths.get();
}

void BodyDimension::endEdit()
{
    auto* d = d_func<BodyDimensionPrivate>();
    d->modified = true;
    if (d->managed && d->manager)
        d->manager->notify([this](BodyDimensionManager::IDelegate* g) { g->OnBodyDimensionChanged(this); });
}

QString BodyDimension::filePath() const
{
    return d_func<BodyDimensionPrivate>()->filePath;
}

bool BodyDimension::isModified() const
{
    return d_func<BodyDimensionPrivate>()->modified;
}

bool BodyDimension::isManaged() const
{
    return d_func<BodyDimensionPrivate>()->managed;
}

// Visits the elements below the root at whatever depth and collects into locals, which reach the
// caller only when the whole document proved well-formed. A segment the document does not name
// keeps the value passed in through lengths, or the default when that is null. Unknown desc texts
// are ignored, and of a repeated one the last value counts.
bool BodyDimension::parse(const QByteArray& data, QString* name, BodySegmentLengths* lengths)
{
    if (!xmlguard::withinLimits(data))
        return false;
    QXmlStreamReader xml(data);
    if (!xml.readNextStartElement() || xml.name() != QLatin1String("body"))
        return false;
    QString readName = xml.attributes().value(QLatin1String("name")).toString();
    BodySegmentLengths read = lengths ? *lengths : BodySegmentLengths();
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        const QXmlStreamAttributes attrs = xml.attributes();
        if (xml.name() == QLatin1String("desc")) {
            const QStringRef desc = attrs.value(QLatin1String("name"));
            for (int i = 0; i < BodySegmentLengths::kCount; ++i) {
                if (desc == QLatin1String(kDescNames[i])) {
                    read.at(i) = attrs.value(QLatin1String("length")).toDouble();  // 0 when not a number
                    break;
                }
            }
        } else if (xml.name() == QLatin1String("body")) {
            readName = attrs.value(QLatin1String("name")).toString();
        }
    }
    // The loop also ends on an error, so only this test tells a truncated document from a complete
    // one.
    if (xml.hasError())
        return false;
    if (name)
        *name = readName;
    if (lengths)
        *lengths = read;
    return true;
}

QByteArray BodyDimension::serialize(const QString& name, const BodySegmentLengths& lengths)
{
    QByteArray out;
    QXmlStreamWriter xml(&out);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("body"));
    xml.writeAttribute(QStringLiteral("name"), name);
    for (int i : kWriteOrder) {
        xml.writeStartElement(QStringLiteral("desc"));
        xml.writeAttribute(QStringLiteral("name"), QLatin1String(kDescNames[i]));
        xml.writeAttribute(QStringLiteral("length"), QString::number(lengths.at(i), 'g', 6));
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndDocument();
    return out;
}

bool BodyDimension::save(const QString& path) const
{
    return saveFileContents(path, serialize(name(), *lengths()));
}

// ---- BodyDimensionManager

template <class F>
void BodyDimensionManager::notify(F f)
{
    auto* d = d_func<BodyDimensionManagerPrivate>();
    // The copy lets a callback add or remove delegates. One removed during the round is still
    // called, so it must live until the round ends.
    const QList<IDelegate*> copy = d->delegates;
    for (IDelegate* g : copy) {
        d->currentDelegate = g;
        f(g);
    }
    d->currentDelegate = nullptr;
}

BodyDimensionManager::BodyDimensionManager()
    : ZUQPtr(new BodyDimensionManagerPrivate)
{
    auto* d = d_func<BodyDimensionManagerPrivate>();
    const QString base = YTFolderManager::userAppDataFolder();
    d->folder = base.isEmpty() ? QString() : YTFolderManager::makeFolderPath(base, {QStringLiteral("Bodies")});
    // Without a folder the manager still works in memory: profiles can be added, but the
    // destructor writes none.
    if (d->folder.isEmpty()) {
        qDebug() << "BodyDimensionManager: no folder for the profiles";
        return;
    }
    // Links are left out. There is no filter on the extension, so names such as "Male170.xml2",
    // which the destructor can give out, load again.
    const QFileInfoList entries = QDir(d->folder).entryInfoList(QDir::Files | QDir::NoSymLinks, QDir::Name);
    for (const QFileInfo& e : entries) {
        QByteArray data;
        QString name;
        // Fresh for each file: a segment the file lacks gets the default and not the value from
        // the file before.
        BodySegmentLengths lengths;
        if (!readFile(e.absoluteFilePath(), &data) || !BodyDimension::parse(data, &name, &lengths)) {
            ++d->skipped;
            continue;
        }
        auto* profile = new BodyDimension(lengths);
        auto* pd = profile->d_func<BodyDimensionPrivate>();
        pd->name = name;
        pd->filePath = e.absoluteFilePath();
        pd->managed = true;
        pd->manager = this;
        d->profiles.append(profile);
    }
    if (d->skipped)
        qDebug() << "BodyDimensionManager:" << d->skipped << "files of" << d->folder << "are no profiles, skipped";
}

// Saves before deleting, without notifying delegates. A new profile is written even if it was
// never edited; a stored one only when modified, and to its old file even after a rename.
BodyDimensionManager::~BodyDimensionManager()
{
    auto* d = d_func<BodyDimensionManagerPrivate>();
    const QDir dir(d->folder);
    for (BodyDimension* profile : d->profiles) {
        auto* pd = profile->d_func<BodyDimensionPrivate>();
        if (d->folder.isEmpty())
            break;
        const bool isNew = pd->filePath.isEmpty();
        if (!isNew && !pd->modified)
            continue;  // untouched: its file stays as it is
        QString path;
        if (!isNew) {
            path = QDir::cleanPath(dir.absoluteFilePath(pd->filePath));
        } else {
            QString base = safeFileName(pd->name);
            if (base.isEmpty())
                base = QStringLiteral("_");
            const QString first = dir.absoluteFilePath(base + QStringLiteral(".xml"));
            path = first;
            // With the base "Male170" the tries are Male170.xml, Male170.xml2, Male170.xml3.
            // QFileInfo::exists follows links and is false for a dangling one, hence the second
            // test. Profiles saved earlier in the outer loop are already on disk, so new ones of
            // equal name get separate files.
            for (int n = 2; QFileInfo::exists(path) || QFileInfo(path).isSymLink(); ++n)
                path = first + QString::number(n);
        }
        if (!pathLiesInside(path, d->folder)) {
            qDebug() << "BodyDimensionManager: refusing to write outside the folder:" << path;
            continue;
        }
        if (profile->save(path))
            pd->filePath = path;
        else
            qDebug() << "BodyDimensionManager: cannot write" << path;
    }
    qDeleteAll(d->profiles);
    d->profiles.clear();
}

// The manager stores and owns a copy; the returned pointer is valid until removeBodyDimension or
// the manager's end. The lengths object stays shared with the argument.
BodyDimension* BodyDimensionManager::addBodyDimension(const BodyDimension& profile)
{
    auto* d = d_func<BodyDimensionManagerPrivate>();
    auto* copy = new BodyDimension(profile);
    auto* pd = copy->d_func<BodyDimensionPrivate>();
    pd->managed = true;
    pd->manager = this;
    // Drops a path taken over from the source, so the destructor picks a free file name instead of
    // overwriting the source's file.
    pd->filePath.clear();
    d->profiles.append(copy);
    notify([copy](IDelegate* g) { g->OnBodyDimensionAdded(copy); });
    return copy;
}

// Ignores a profile this manager does not hold. Delegates are called when the profile has left the
// list but still exists, so they can read it a last time; the pointer is invalid after the return.
void BodyDimensionManager::removeBodyDimension(BodyDimension* profile)
{
    auto* d = d_func<BodyDimensionManagerPrivate>();
    const int index = d->profiles.indexOf(profile);
    if (index < 0)
        return;
    d->profiles.removeAt(index);
    notify([profile](IDelegate* g) { g->OnBodyDimensionRemoved(profile); });
    const QString path = profile->filePath();
    if (!path.isEmpty()) {
        const QString full = QDir::cleanPath(QDir(d->folder).absoluteFilePath(path));
        // The file goes at once, unlike the writes, which wait for the destructor. The profile
        // object is deleted even when its file is left alone.
        if (!d->folder.isEmpty() && pathLiesInside(full, d->folder))
            QFile::remove(full);
        else
            qDebug() << "BodyDimensionManager: not removing a file outside the folder:" << full;
    }
    delete profile;
}

QList<BodyDimension*> BodyDimensionManager::bodyDimensions() const
{
    return d_func<BodyDimensionManagerPrivate>()->profiles;
}

// Refuses null and a delegate already present, so none is called twice in a round.
bool BodyDimensionManager::addDelegate(IDelegate* delegate)
{
    auto* d = d_func<BodyDimensionManagerPrivate>();
    if (!delegate || d->delegates.contains(delegate))
        return false;
    d->delegates.append(delegate);
    return true;
}

void BodyDimensionManager::removeDelegate(IDelegate* delegate)
{
    auto* d = d_func<BodyDimensionManagerPrivate>();
    const int index = d->delegates.indexOf(delegate);
    if (index >= 0)
        d->delegates.removeAt(index);
}

QString BodyDimensionManager::folder() const
{
    return d_func<BodyDimensionManagerPrivate>()->folder;
}

int BodyDimensionManager::skippedFiles() const
{
    return d_func<BodyDimensionManagerPrivate>()->skipped;
}
