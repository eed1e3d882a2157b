#pragma once

#include <QKeySequence>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QShortcut>
#include <QString>
#include <functional>

class QWidget;

// One registered shortcut.
struct ShortcutEntry {
    QPointer<QShortcut> shortcut;  // owned by its parent widget
    QKeySequence defaultKey;
    std::function<QString()> title;
};

// Creates every keyboard shortcut of the program, applies the keys the user chose instead
// of the defaults ("shortcuts.xml", or the older "acceleratorconfig.xml") and stores them.
class YTShortCutManager : public QObject
{
    Q_OBJECT
public:
    explicit YTShortCutManager(QObject* parent = nullptr);
    ~YTShortCutManager() override;

    QShortcut* createShortcut(QWidget* parent, std::function<QString()> title, const QKeySequence& defaultKey,
                              QObject* receiver = nullptr, const char* slot = nullptr);

    QMap<QKeySequence, ShortcutEntry> shortcuts() const;
    // The user keys read from the files, by default key.
    QMap<QKeySequence, QKeySequence> userKeys() const;

    void loadShortcuts();
    // False when "shortcuts.xml" could not be written; an earlier file then stays as it was.
    bool saveShortcuts();
    void saveAndRelease();

    // The folder of the files: the user's data folder of the program (empty when missing).
    static QString shortcutFolder();

    // Readers of the two file formats: the (default, user) pairs they give. Invalid or
    // partial input gives what was read before the first error.
    using KeyPairs = QList<QPair<QKeySequence, QKeySequence>>;
    static KeyPairs readShortcutsXml(const QByteArray& data);
    static KeyPairs readAcceleratorXml(const QByteArray& data);

private:
    void applyUserKey(const QKeySequence& defaultKey, const QKeySequence& userKey);

    QMap<QKeySequence, ShortcutEntry> entries_;
    QMap<QKeySequence, QKeySequence> userKeys_;
};
