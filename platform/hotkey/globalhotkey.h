#pragma once
// A key that reaches the program while another window has the focus. On X11 the key is
// grabbed on the root window (also with NumLock and CapsLock on); elsewhere (offscreen,
// Wayland) a key filter on the whole application stands in (it works while the program
// has the focus, modal boxes included). Tests script presses through
// ScriptedHotKeys.
#include <QKeySequence>
#include <QObject>

#include <memory>

namespace platform {

class HotKeyBackend;

class GlobalHotKey : public QObject
{
    Q_OBJECT
public:
    // The backend fits the running platform (see kind()).
    explicit GlobalHotKey(QObject* parent = nullptr);
    ~GlobalHotKey() override;

    // Registers the key (first key of the sequence); an empty sequence unregisters.
    // False when the key cannot be registered (taken by another client, unknown key);
    // the hot key is then unregistered.
    bool setShortcut(const QKeySequence& key);
    QKeySequence shortcut() const { return key_; }
    bool isRegistered() const { return registered_; }

    enum Kind { X11Grab, ApplicationShortcut, Scripted };
    Kind kind() const;

    // Tests: every hot key made from now on uses the scripted backend (off: the platform's).
    static void useScriptedBackend(bool on);

signals:
    void activated();

private:
    friend class HotKeyBackend;
    std::unique_ptr<HotKeyBackend> backend_;
    QKeySequence key_;
    bool registered_ = false;
};

// The scripted backend's presses: emits activated() of every scripted hot key registered
// with `key`; returns how many there were.
struct ScriptedHotKeys {
    static int press(const QKeySequence& key);
    static int registeredCount(const QKeySequence& key);
};

}  // namespace platform
