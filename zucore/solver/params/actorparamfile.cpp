/*
 * Keeps one actor's parameters as text in a map and moves them between that map and an XML file
 * holding one entry per actor. Selecting an actor fills the map from its file, the setters and
 * getters work on the map alone, and ending a write merges the map back as that actor's entry.
 * Both directions first classify the file's content: current files are used as they are, older
 * ones are converted, and damaged ones are moved aside. Nothing set reaches the disk until a write
 * is ended.
 */
#include "zucore/solver/params/actorparamfile.h"

#include <QDebug>
#include <QDomDocument>
#include <QDomElement>
#include <QFile>
#include <QFileInfo>
#include <cmath>
#include <cstdio>
#include <mutex>

#include "common/folders/savefile.h"
#include "common/xmlguard/xmlguard.h"
#include "zucore/solver/actor.h"
#include "zucore/solver/params/actorfiles.h"

namespace zucore::solver {

namespace paramfile_impl {

// The lower-case attribute wins when both are present, even if it is empty.
QString versionOf(const QDomElement& e) {
    return e.hasAttribute(QStringLiteral("version")) ? e.attribute(QStringLiteral("version"))
                                                     : e.attribute(QStringLiteral("Version"));
}

paramfile::Shape classify(const QByteArray& bytes, QDomDocument& doc) {
    QString why;
    if (!xmlguard::setContent(doc, bytes, &why)) {
        qWarning() << "parameter file refused:" << why;
        return paramfile::Shape::Damaged;
    }
    const QDomElement root = doc.documentElement();
    // Tag names are compared case-sensitively, and the capital letter alone marks the older
    // format. A lower-case root with any version other than "2.0" counts as damaged.
    if (root.tagName() == QLatin1String("parameters") && versionOf(root) == QLatin1String("2.0"))
        return paramfile::Shape::Current;
    if (root.tagName() == QLatin1String("Parameters")) return paramfile::Shape::Older;
    return paramfile::Shape::Damaged;  // well-formed, but nothing this program wrote
}

// Read: the bytes are in `out`. Refused: the file is larger than any parameter file, and
// counts as damaged. Unreadable: it cannot be opened.
enum class Read { Read, Refused, Unreadable };

Read readAll(const QString& path, QByteArray& out)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        qDebug() << "parameter file cannot be read:" << path << f.errorString();
        return Read::Unreadable;
    }
    // This open only tells a file that cannot be opened from one the guarded reader refuses.
    // Callers leave the first alone but treat the second as damaged, so the two results must stay
    // distinct.
    f.close();
    QString why;
    if (!xmlguard::readFile(path, &out, &why)) {
        qWarning() << "parameter file refused:" << path << why;
        return Read::Refused;
    }
    return Read::Read;
}

std::mutex& observerLock()
{
    static std::mutex m;
    return m;
}

// Use the returned reference only while holding observerLock(), since another thread may be
// replacing the observer.
paramfile::DamagedObserver& damagedObserver()
{
    static paramfile::DamagedObserver o;
    return o;
}

// Moves a damaged file out of the way as "<name>.bak", in place of an older one.
bool keepAside(const QString& path) {
    const QString target = path + QStringLiteral(".bak");
    // rename() replaces the older backup in one step: it is gone only once this one is kept
    if (std::rename(QFile::encodeName(path).constData(), QFile::encodeName(target).constData()) == 0) {
        qDebug() << "damaged parameter file kept as" << target;
        // The observer is copied under the lock and called after it is released, so it may itself
        // call setDamagedObserver without deadlocking.
        paramfile::DamagedObserver observer;
        {
            std::lock_guard<std::mutex> g(observerLock());
            observer = damagedObserver();
        }
        if (observer)
            observer(path, target);
        return true;
    }
    qDebug() << "damaged parameter file could not be kept aside:" << path;
    return false;
}

QDomDocument freshDocument() {
    QDomDocument doc;
    QDomElement root = doc.createElement(QStringLiteral("parameters"));
    root.setAttribute(QStringLiteral("version"), QStringLiteral("2.0"));
    doc.appendChild(root);
    return doc;
}

// Returns a null element when nothing matches. By index, the search runs to the end, so the last
// of several duplicates wins.
QDomElement chooseEntry(const QDomElement& root, int index, bool byIndex) {
    if (!byIndex) return root.firstChildElement();
    QDomElement found;
    for (QDomElement e = root.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        bool ok = false;
        // The ok test matters for index 0: toInt also returns 0 for a missing or unreadable
        // attribute, which would otherwise match the first avatar.
        if (e.attribute(QStringLiteral("index")).toInt(&ok) == index && ok) found = e;
    }
    return found;
}

void appendParam(QDomDocument& doc, QDomElement& actor, const QString& key, const QString& text) {
    QDomElement p = doc.createElement(QStringLiteral("param"));
    p.setAttribute(QStringLiteral("key"), key);
    p.appendChild(doc.createTextNode(text));
    actor.appendChild(p);
}

}  // namespace paramfile_impl

namespace paramfile {

void setDamagedObserver(DamagedObserver observer)
{
    // Affects later reports only; a call that has already copied the previous observer may still
    // be running when this returns.
    std::lock_guard<std::mutex> g(paramfile_impl::observerLock());
    paramfile_impl::damagedObserver() = std::move(observer);
}

Shape inspect(const QString& path) {
    if (!QFileInfo::exists(path)) return Shape::Missing;
    QByteArray bytes;
    // A file that cannot be opened is reported as damaged here too, though load and store keep the
    // two cases apart. Nothing is moved or converted.
    if (paramfile_impl::readAll(path, bytes) != paramfile_impl::Read::Read)
        return Shape::Damaged;
    QDomDocument doc;
    return paramfile_impl::classify(bytes, doc);
}

QByteArray convertOlder(const QByteArray& older) {
    QDomDocument in;
    if (!xmlguard::setContent(in, older))
        return QByteArray();
    const QDomElement src = in.documentElement();
    if (src.tagName() != QLatin1String("Parameters")) return QByteArray();
    QDomDocument out = paramfile_impl::freshDocument();
    QDomElement root = out.documentElement();
    for (QDomElement avatar = src.firstChildElement(QStringLiteral("Avatar")); !avatar.isNull();
         avatar = avatar.nextSiblingElement(QStringLiteral("Avatar"))) {
        QDomElement actor = out.createElement(QStringLiteral("actor"));
        actor.setAttribute(QStringLiteral("index"), avatar.attribute(QStringLiteral("Index")));
        for (QDomElement c = avatar.firstChildElement(); !c.isNull(); c = c.nextSiblingElement()) {
            const QString name = c.tagName();
            // These three groups are flattened by one level: a child Hip with text 3 inside Smooth
            // becomes a param with key "Hip" and text "3", and the group's name is dropped. Any
            // other child becomes a param under its own tag name.
            if (name == QLatin1String("Smooth") || name == QLatin1String("Contact") || name == QLatin1String("Stiffness")) {
                for (QDomElement v = c.firstChildElement(); !v.isNull(); v = v.nextSiblingElement())
                    paramfile_impl::appendParam(out, actor, v.tagName(), v.text());
            } else {
                paramfile_impl::appendParam(out, actor, name, c.text());
            }
        }
        root.appendChild(actor);
    }
    return out.toByteArray(1);
}

void load(const QString& path, int index, bool byIndex, std::map<QString, QString>& values) {
    using namespace paramfile_impl;
    // Emptied before any early return, so values of a previously selected actor cannot leak into
    // this one.
    values.clear();
    if (path.isEmpty() || !QFileInfo::exists(path)) return;
    QByteArray bytes;
    const Read read = readAll(path, bytes);
    // A file that cannot be opened may be intact, so it is not moved aside.
    if (read == Read::Unreadable)
        return;
    QDomDocument doc;
    switch (read == Read::Read ? classify(bytes, doc) : Shape::Damaged) {
    case Shape::Current:
        break;
    case Shape::Older: {
        const QByteArray converted = convertOlder(bytes);
        // The converted text is written back before it is used, so the next load finds a current
        // file. If that write fails, the values stay empty.
        if (!saveFileContents(path, converted)) {
            qDebug() << "converted parameter file could not be written:" << path;
            return;
        }
        // Replaces the older tree that classify left in doc, because chooseEntry and the loop
        // below expect the converted layout.
        xmlguard::setContent(doc, converted);
        break;
    }
    default:
        keepAside(path);
        return;
    }
    const QDomElement entry = chooseEntry(doc.documentElement(), index, byIndex);
    // A null entry has no children, so an actor without an entry ends up with empty values. When a
    // key occurs twice, the later param wins.
    for (QDomElement p = entry.firstChildElement(); !p.isNull(); p = p.nextSiblingElement())
        values[p.attribute(QStringLiteral("key"))] = p.text();
}

bool store(const QString& path, int index, bool byIndex, const std::map<QString, QString>& values) {
    using namespace paramfile_impl;
    if (path.isEmpty()) return false;
    // Serves as the base when the file is missing or has been moved aside as damaged; otherwise
    // the existing content takes its place, so other actors' entries survive the write.
    QDomDocument doc = freshDocument();
    if (QFileInfo::exists(path)) {
        QByteArray bytes;
        const Read read = readAll(path, bytes);
        if (read == Read::Unreadable)
            return false;  // never replace what cannot be read
        QDomDocument existing;
        switch (read == Read::Read ? classify(bytes, existing) : Shape::Damaged) {
        case Shape::Current:
            doc = existing;
            break;
        case Shape::Older:
            xmlguard::setContent(doc, convertOlder(bytes));
            break;
        default:
            // If the damaged file cannot be moved aside, the write is given up, as saving would
            // destroy the only copy.
            if (!keepAside(path)) return false;
            break;
        }
    }
    QDomElement root = doc.documentElement();
    // The old entry is removed whole, so keys absent from the values vanish from the file. By
    // index, the new entry goes to the end, where chooseEntry's last match finds it even if an
    // older duplicate remains.
    const QDomElement old = chooseEntry(root, index, byIndex);
    if (!old.isNull()) root.removeChild(old);
    QDomElement actor = doc.createElement(QStringLiteral("actor"));
    actor.setAttribute(QStringLiteral("index"), QString::number(index));
    for (const auto& kv : values) appendParam(doc, actor, kv.first, kv.second);
    root.appendChild(actor);
    if (!saveFileContents(path, doc.toByteArray(1))) {
        qDebug() << "parameter file could not be written:" << path;
        return false;
    }
    return true;
}

}  // namespace paramfile

// Holds the selection and the values separately: ending a read or write clears only the selection,
// and the values stay readable until the next select.
class ActorParamFile::Private {
public:
    BaseActor* selected = nullptr;
    std::map<QString, QString> values;

    void select(BaseActor* actor) {
        selected = actor;
        // Replaces all values, including ones set but not yet written. A file actor is looked up
        // by its index, a device actor by the first entry. A null actor gives an empty path and so
        // empty values.
        paramfile::load(actorParameterFilePath(actor), indexOf(actor), isFileActor(actor), values);
    }
    static int indexOf(BaseActor* actor) { return actor ? actor->avatarIndex() : -1; }
    static bool isFileActor(BaseActor* actor) {
        auto* a = dynamic_cast<Actor*>(actor);
        return a && a->kind() == Actor::FileKind;
    }
};

ActorParamFile::ActorParamFile() : d(new Private) {}
ActorParamFile::~ActorParamFile() = default;

void ActorParamFile::beginRead(BaseActor* actor) { d->select(actor); }
// Loading before a write keeps the keys the caller does not set, since endWrite replaces the whole
// entry.
void ActorParamFile::beginWrite(BaseActor* actor) { d->select(actor); }
void ActorParamFile::endRead() { d->selected = nullptr; }

bool ActorParamFile::endWrite() {
    BaseActor* actor = d->selected;
    // The selection is dropped before storing, so after a failed write the caller must select the
    // actor again, which reloads the values from the file.
    d->selected = nullptr;
    if (!actor) return false;
    // The path is worked out afresh, not remembered from the selection; a device actor whose hub
    // name or combination has changed since then is written to the new path.
    return paramfile::store(actorParameterFilePath(actor), Private::indexOf(actor), Private::isFileActor(actor),
                            d->values);
}

bool ActorParamFile::saveActors(const QList<BaseActor*>& actors, const QString& path) {
    bool all = true;
    for (BaseActor* actor : actors) {
        d->select(actor);
        // The store call stands left of the && so that it still runs after an earlier failure; one
        // actor that cannot be written does not stop the others. Entries go by index because they
        // share one file.
        all = paramfile::store(path, Private::indexOf(actor), true, d->values) && all;
        d->selected = nullptr;
    }
    return all;
}

void ActorParamFile::setString(const QString& key, const QString& value) { d->values[key] = value; }
void ActorParamFile::setInt(const QString& key, int value) { d->values[key] = QString::number(value); }
void ActorParamFile::setFloat(const QString& key, float value) {
    // Six significant digits are kept, so 0.12345678 is stored as "0.123457" and does not read
    // back exactly.
    d->values[key] = QString::number(static_cast<double>(value), 'g', 6);
}
void ActorParamFile::setDouble(const QString& key, double value) { d->values[key] = QString::number(value, 'g', 6); }
// The byte is promoted to int and stored as a decimal number: 65 becomes "65", not the letter "A".
void ActorParamFile::setByte(const QString& key, uint8_t value) { d->values[key] = QString::number(value); }

namespace paramfile_impl {
// Null means the key is absent, as distinct from present with empty text. The pointer goes into
// the map and is valid only until that entry is erased or the map is cleared.
const QString* find(const std::map<QString, QString>& values, const QString& key) {
    const auto it = values.find(key);
    return it == values.end() ? nullptr : &it->second;
}
}  // namespace paramfile_impl

bool ActorParamFile::getInt(const QString& key, int& out) const {
    const QString* t = paramfile_impl::find(d->values, key);
    bool ok = false;
    const int v = t ? t->trimmed().toInt(&ok) : 0;
    // Written only on success, so a caller can put its default into out beforehand. Text such as
    // "3.5" does not parse as an int and leaves that default standing.
    if (ok) out = v;
    return ok;
}

bool ActorParamFile::getFloat(const QString& key, float& out) const {
    const QString* t = paramfile_impl::find(d->values, key);
    bool ok = false;
    const float v = t ? t->trimmed().toFloat(&ok) : 0.0f;
    ok = ok && std::isfinite(v);  // "nan" and "inf" read as numbers, but are none
    if (ok) out = v;
    return ok;
}

bool ActorParamFile::getDouble(const QString& key, double& out) const {
    const QString* t = paramfile_impl::find(d->values, key);
    bool ok = false;
    const double v = t ? t->trimmed().toDouble(&ok) : 0.0;
    ok = ok && std::isfinite(v);
    if (ok) out = v;
    return ok;
}

bool ActorParamFile::getString(const QString& key, QString& out) const {
    const QString* t = paramfile_impl::find(d->values, key);
    if (t) out = *t;
    return t != nullptr;
}

bool ActorParamFile::getBool(const QString& key, bool& out) const {
    const QString* t = paramfile_impl::find(d->values, key);
    if (!t) return false;
    bool ok = false;
    // Unlike the number getters, this overwrites out even when the text is no number: "1" gives
    // true, while "2" and "yes" give false, and the method still returns true.
    out = t->trimmed().toInt(&ok) == 1 && ok;
    return true;
}

BaseActor* ActorParamFile::selectedActor() const { return d->selected; }
// This is a reference to the live map, so its content changes with the next setter or selection;
// copy it to keep a snapshot.
const std::map<QString, QString>& ActorParamFile::values() const { return d->values; }

}  // namespace zucore::solver
