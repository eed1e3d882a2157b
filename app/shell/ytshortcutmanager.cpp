/*
 * Ties each registered QShortcut to the key it has by default and to the key the user chose
 * instead. The default key is the identity throughout: entries_ and userKeys_ are both indexed by
 * it, and the files store (default, user) pairs. Loading and registering may come in either order,
 * because createShortcut looks up userKeys_ and applyUserKey updates shortcuts that already exist.
 * Saving takes the keys from the live shortcuts, so it has to run before the entries are released.
 */
#include "app/shell/ytshortcutmanager.h"

#include "app/shell/defaultacceleratorkeys.h"
#include "common/folders/savefile.h"
#include "common/folders/ytfoldermanager.h"
#include "common/xmlguard/xmlguard.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QWidget>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace ytshortcutmanager_impl {
constexpr const char* kShortcutsFile = "shortcuts.xml";
constexpr const char* kAcceleratorFile = "acceleratorconfig.xml";
// Fills out and returns true only for a regular file that xmlguard accepts. A missing path fails
// silently, a directory leaves a debug line, and a refused file leaves a warning with the reason.
bool readSmallFile(const QString& path, QByteArray* out)
{
    QFileInfo info(path);
    if (!info.isFile()) {
        if (info.exists())
            qDebug() << "YTShortCutManager: not a file, skipped:" << path;
        return false;
    }
    QString why;
    if (!xmlguard::readFile(path, out, &why)) {
        qWarning() << "YTShortCutManager: file refused:" << path << why;
        return false;
    }
    return true;
}

bool isOne(const QXmlStreamAttributes& attrs, const char* name)
{
    return attrs.value(QLatin1String(name)) == QLatin1String("1");
}
}  // namespace ytshortcutmanager_impl

YTShortCutManager::YTShortCutManager(QObject* parent)
    : QObject(parent)
{
}

YTShortCutManager::~YTShortCutManager() = default;

// Uses the user's key if one is already loaded, else the default. Registering the same default key
// again replaces the entry, so later key changes reach only the newer shortcut. The slot goes into
// a string-based connect and must therefore be given through SLOT(); without both receiver and
// slot the caller connects the returned shortcut itself.
QShortcut* YTShortCutManager::createShortcut(QWidget* parent, std::function<QString()> title,
                                             const QKeySequence& defaultKey, QObject* receiver, const char* slot)
{
    const QKeySequence key = userKeys_.value(defaultKey, defaultKey);
    auto* shortcut = new QShortcut(key, parent);
    shortcut->setContext(Qt::WindowShortcut);
    ShortcutEntry entry;
    entry.shortcut = shortcut;
    entry.defaultKey = defaultKey;
    entry.title = std::move(title);
    entries_.insert(defaultKey, entry);
    if (receiver && slot)
        connect(shortcut, SIGNAL(activated()), receiver, slot);
    return shortcut;
}

QMap<QKeySequence, ShortcutEntry> YTShortCutManager::shortcuts() const
{
    return entries_;
}

QMap<QKeySequence, QKeySequence> YTShortCutManager::userKeys() const
{
    return userKeys_;
}

QString YTShortCutManager::shortcutFolder()
{
    return YTFolderManager::userAppDataFolder();
}

// Expects a Shortcuts root with version 1.0 and returns an empty list for anything else. Unknown
// elements beside the Key elements are skipped.
YTShortCutManager::KeyPairs YTShortCutManager::readShortcutsXml(const QByteArray& data)
{
    KeyPairs pairs;
    if (!xmlguard::withinLimits(data))
        return pairs;
    QXmlStreamReader xml(data);
    if (!xml.readNextStartElement())
        return pairs;
    if (xml.name() != QLatin1String("Shortcuts") ||
        xml.attributes().value(QLatin1String("version")) != QLatin1String("1.0"))
        return pairs;
    while (!xml.hasError() && xml.readNextStartElement()) {
        if (xml.name() != QLatin1String("Key")) {
            xml.skipCurrentElement();
            continue;
        }
        QString texts[2];
        int n = 0;
        while (xml.readNextStartElement()) {
            // The two texts are taken by position, not by element name: the first child is the
            // default, the second the user key, further ones are skipped. A missing second child
            // leaves an empty user key.
            if (n < 2)
                texts[n] = xml.readElementText(QXmlStreamReader::SkipChildElements);
            else
                xml.skipCurrentElement();
            ++n;
        }
        // A Key cut off by a syntax error is dropped; the pairs completed before it are kept.
        if (xml.hasError())
            break;
        pairs.append({QKeySequence::fromString(texts[0], QKeySequence::PortableText),
                      QKeySequence::fromString(texts[1], QKeySequence::PortableText)});
    }
    return pairs;
}

// Translates the older format, which names a command by number, into the same pairs. For example,
// key="83" with ctrl="1" is 0x53 with the Ctrl bit, giving Ctrl+S as the user key for that id's
// default.
YTShortCutManager::KeyPairs YTShortCutManager::readAcceleratorXml(const QByteArray& data)
{
    using namespace ytshortcutmanager_impl;
    KeyPairs pairs;
    if (!xmlguard::withinLimits(data))
        return pairs;
    QXmlStreamReader xml(data);
    if (!xml.readNextStartElement() || xml.name() != QLatin1String("accelerators"))
        return pairs;
    while (!xml.hasError() && xml.readNextStartElement()) {
        if (xml.name() != QLatin1String("item")) {
            xml.skipCurrentElement();
            continue;
        }
        // Copied before the reader moves on, since skipping to the end of the item changes what
        // attributes() returns.
        const QXmlStreamAttributes attrs = xml.attributes();
        xml.skipCurrentElement();
        if (xml.hasError())
            break;
        bool ok = false;
        const int id = attrs.value(QLatin1String("id")).toInt(&ok);
        const QKeySequence* def = ok ? defaultAcceleratorKey(id) : nullptr;
        // Ids that are not numbers or have no default key cannot be matched to a shortcut, so the
        // item is ignored.
        if (!def)
            continue;
        // Only the key code: modifier bits in the number itself are not taken.
        int key = attrs.value(QLatin1String("key")).toInt() & ~int(Qt::KeyboardModifierMask);
        if (isOne(attrs, "shift"))
            key |= Qt::SHIFT;
        if (isOne(attrs, "ctrl"))
            key |= Qt::CTRL;
        if (isOne(attrs, "alt"))
            key |= Qt::ALT;
        pairs.append({*def, QKeySequence(key)});
    }
    return pairs;
}

void YTShortCutManager::applyUserKey(const QKeySequence& defaultKey, const QKeySequence& userKey)
{
    // Remembered even when no such shortcut exists yet; createShortcut picks it up later. If a
    // file lists a default key twice, the later pair wins.
    userKeys_.insert(defaultKey, userKey);
    auto it = entries_.find(defaultKey);
    if (it != entries_.end() && it->shortcut)
        it->shortcut->setKey(userKey);
}

void YTShortCutManager::loadShortcuts()
{
    using namespace ytshortcutmanager_impl;
    const QString folder = shortcutFolder();
    if (folder.isEmpty())
        return;
    QDir dir(folder);
    const QString current = dir.absoluteFilePath(QLatin1String(kShortcutsFile));
    const QString older = dir.absoluteFilePath(QLatin1String(kAcceleratorFile));
    QByteArray data;
    KeyPairs pairs;
    // The newer file decides alone once it exists: even if it is refused or yields no pairs, the
    // older one is not consulted.
    if (QFileInfo::exists(current)) {
        if (readSmallFile(current, &data))
            pairs = readShortcutsXml(data);
    } else if (QFileInfo::exists(older)) {
        if (readSmallFile(older, &data))
            pairs = readAcceleratorXml(data);
    }
    for (const auto& p : pairs)
        applyUserKey(p.first, p.second);
}

bool YTShortCutManager::saveShortcuts()
{
    using namespace ytshortcutmanager_impl;
    const QString folder = shortcutFolder();
    if (folder.isEmpty())
        return false;
    const QString path = QDir(folder).absoluteFilePath(QLatin1String(kShortcutsFile));
    QByteArray data;
    QXmlStreamWriter xml(&data);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("Shortcuts"));
    xml.writeAttribute(QStringLiteral("version"), QStringLiteral("1.0"));
    for (auto it = entries_.cbegin(); it != entries_.cend(); ++it) {
        const ShortcutEntry& e = it.value();
        // The QPointer is null once the parent widget has deleted the shortcut; the loaded user
        // key, or else the default, then stands in.
        const QKeySequence current = e.shortcut ? e.shortcut->key() : userKeys_.value(e.defaultKey, e.defaultKey);
        xml.writeStartElement(QStringLiteral("Key"));
        // Calling an empty std::function would throw, so a shortcut without a title gets an empty
        // description.
        xml.writeAttribute(QStringLiteral("desc"), e.title ? e.title() : QString());
        // Default must be written before User, because readShortcutsXml goes by their order.
        xml.writeTextElement(QStringLiteral("Default"), e.defaultKey.toString(QKeySequence::PortableText));
        xml.writeTextElement(QStringLiteral("User"), current.toString(QKeySequence::PortableText));
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndDocument();
    if (QFileInfo(path).isDir() || !saveFileContents(path, data)) {
        qDebug() << "YTShortCutManager: cannot write" << path;
        return false;
    }
    return true;
}

// Only the bookkeeping goes; the QShortcut objects stay with their parent widgets. A saveShortcuts
// call after this would write a file without any Key elements.
void YTShortCutManager::saveAndRelease()
{
    saveShortcuts();
    entries_.clear();
}
