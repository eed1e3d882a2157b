/*
 * Turns a key press into the activated() signal of a GlobalHotKey, through one backend that the
 * object owns. The constructor picks it once: the scripted registry if that is switched on, else a
 * passive X11 grab on the root window, else an event filter on the application. setShortcut()
 * releases the old key before taking a new one. A matching press then runs from the backend's
 * filter, or from ScriptedHotKeys::press(), into fire(), which emits the signal.
 */
#include "platform/hotkey/globalhotkey.h"

#include "platform/hotkey/hotkeybackend.h"

#include <QAbstractNativeEventFilter>
#include <QKeyEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QMutex>
#include <QPointer>
#include <QX11Info>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <atomic>
#include <vector>

namespace platform {

namespace {

Q_LOGGING_CATEGORY(lcHotKey, "vexo.hotkey")

std::atomic<bool> g_scriptedHotKeys{false};

// ---------- X11: a passive grab on the root window ----------

uint32_t hotKeyKeysym(int qtKey)
{
    // Keysyms of Latin letters and digits equal their character codes, so Key_C gives 'a' + 2 =
    // 0x63. Function keys are consecutive, so F5 gives 0xffbe + 4 = 0xffc2. A key without a
    // mapping gives 0, which makes grab() fail.
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return static_cast<uint32_t>('a' + (qtKey - Qt::Key_A));
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return static_cast<uint32_t>(qtKey);
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F12) return 0xffbeu + static_cast<uint32_t>(qtKey - Qt::Key_F1);
    switch (qtKey) {
    case Qt::Key_Return: return 0xff0d;
    case Qt::Key_Enter: return 0xff8d;
    case Qt::Key_Tab: return 0xff09;
    case Qt::Key_Escape: return 0xff1b;
    case Qt::Key_Space: return 0x20;
    case Qt::Key_Up: return 0xff52;
    case Qt::Key_Down: return 0xff54;
    case Qt::Key_Left: return 0xff51;
    case Qt::Key_Right: return 0xff53;
    case Qt::Key_Home: return 0xff50;
    case Qt::Key_End: return 0xff57;
    case Qt::Key_PageUp: return 0xff55;
    case Qt::Key_PageDown: return 0xff56;
    case Qt::Key_Insert: return 0xff63;
    case Qt::Key_Delete: return 0xffff;
    case Qt::Key_Backspace: return 0xff08;
    default: return 0;
    }
}

// X names no modifier bit Alt or Meta; this takes Mod1 and Mod4 for them, the customary layout.
// nativeEventFilter() masks with the same four bits, so a modifier added here must be added there
// too.
uint16_t hotKeyModifiers(int key)
{
    uint16_t m = 0;
    if (key & Qt::ShiftModifier) m |= XCB_MOD_MASK_SHIFT;
    if (key & Qt::ControlModifier) m |= XCB_MOD_MASK_CONTROL;
    if (key & Qt::AltModifier) m |= XCB_MOD_MASK_1;
    if (key & Qt::MetaModifier) m |= XCB_MOD_MASK_4;
    return m;
}

// The lock masks a grab is repeated with: none, NumLock (Mod2), CapsLock, both.
const uint16_t kHotKeyLockMasks[4] = {0, XCB_MOD_MASK_2, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2 | XCB_MOD_MASK_LOCK};

// Stays in the application's native event filter list for its whole life; an empty codes_ is what
// marks it idle. The connection is borrowed and is not closed here.
class X11HotKeyBackend final : public HotKeyBackend, public QAbstractNativeEventFilter
{
public:
    X11HotKeyBackend(GlobalHotKey* owner, xcb_connection_t* c, xcb_window_t root)
        : HotKeyBackend(owner), c_(c), root_(root)
    {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~X11HotKeyBackend() override
    {
        ungrab();
        if (QCoreApplication* app = QCoreApplication::instance()) app->removeNativeEventFilter(this);
    }
    int kind() const override { return GlobalHotKey::X11Grab; }

    bool grab(int key) override
    {
        ungrab();
        const uint32_t sym = hotKeyKeysym(key & ~Qt::KeyboardModifierMask);
        if (!sym) return false;
        xcb_key_symbols_t* syms = xcb_key_symbols_alloc(c_);
        if (!syms) return false;
        // One symbol can sit on several keycodes, so each of them is grabbed. The list ends at
        // XCB_NO_SYMBOL and must be released with free().
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(syms, sym);
        xcb_key_symbols_free(syms);
        if (!codes) return false;
        std::vector<xcb_keycode_t> wanted;
        for (xcb_keycode_t* k = codes; *k != XCB_NO_SYMBOL; ++k) wanted.push_back(*k);
        free(codes);
        if (wanted.empty()) return false;
        mods_ = hotKeyModifiers(key);
        bool ok = true;
        std::vector<xcb_void_cookie_t> cookies;
        // X matches the modifier state of a grab exactly, so Ctrl+F5 on one keycode needs four
        // grabs: Ctrl alone, with NumLock, with CapsLock and with both. They are all sent before
        // any is checked, which saves waiting for the server on each one.
        for (xcb_keycode_t code : wanted)
            for (uint16_t lock : kHotKeyLockMasks)
                cookies.push_back(xcb_grab_key_checked(c_, 1, root_, mods_ | lock, code, XCB_GRAB_MODE_ASYNC,
                                                       XCB_GRAB_MODE_ASYNC));
        // One refused combination fails the whole key, for instance when another client already
        // holds it. The loop still goes on to the end so that every error reply is collected and
        // freed.
        for (xcb_void_cookie_t ck : cookies) {
            if (xcb_generic_error_t* err = xcb_request_check(c_, ck)) {
                ok = false;
                free(err);
            }
        }
        // Stored before the result is tested, because ungrab() releases what codes_ lists and some
        // of the grabs may have succeeded.
        codes_ = wanted;
        if (!ok) {
            ungrab();
            return false;
        }
        return true;
    }

    void ungrab() override
    {
        // Releases the same combinations that were grabbed, so mods_ must still be the old value;
        // grab() therefore calls this before it changes mods_.
        for (xcb_keycode_t code : codes_)
            for (uint16_t lock : kHotKeyLockMasks) xcb_ungrab_key(c_, code, root_, mods_ | lock);
        if (!codes_.empty()) xcb_flush(c_);
        codes_.clear();
    }

    bool nativeEventFilter(const QByteArray& type, void* message, long*) override
    {
        if (codes_.empty() || type != "xcb_generic_event_t") return false;
        auto* ev = static_cast<xcb_generic_event_t*>(message);
        // The top bit only marks an event sent by another client, so it is masked off to compare
        // the type.
        if ((ev->response_type & 0x7f) != XCB_KEY_PRESS) return false;
        auto* kp = reinterpret_cast<xcb_key_press_event_t*>(ev);
        // Lock and mouse button bits are dropped: Ctrl+F5 with NumLock on arrives as Control |
        // Mod2 and compares as Control, which equals mods_.
        const uint16_t state = kp->state & (XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4);
        for (xcb_keycode_t code : codes_) {
            if (kp->detail == code && state == mods_) {
                fire();
                return true;
            }
        }
        return false;
    }

private:
    xcb_connection_t* c_;
    xcb_window_t root_;
    std::vector<xcb_keycode_t> codes_;
    uint16_t mods_ = 0;
};

// ---------- elsewhere: an application-wide key filter ----------
// A QShortcut would not fire while a modal box shadows its widget, and closing such a box
// is what these keys are for; a filter on the application sees the key first.

class ShortcutHotKeyBackend final : public HotKeyBackend, public QObject
{
public:
    explicit ShortcutHotKeyBackend(GlobalHotKey* owner) : HotKeyBackend(owner) {}
    ~ShortcutHotKeyBackend() override { ungrab(); }
    int kind() const override { return GlobalHotKey::ApplicationShortcut; }
    bool grab(int key) override
    {
        ungrab();
        QCoreApplication* app = QCoreApplication::instance();
        // Key events need a GUI application; under a plain core application the grab fails and
        // key_ stays 0.
        if (!qobject_cast<QGuiApplication*>(app)) return false;
        key_ = key;
        app->installEventFilter(this);
        return true;
    }
    void ungrab() override
    {
        if (key_ && QCoreApplication::instance()) QCoreApplication::instance()->removeEventFilter(this);
        key_ = 0;
    }

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (!key_ || e->type() != QEvent::KeyPress) return false;
        auto* k = static_cast<QKeyEvent*>(e);
        // The keypad flag is left out, so a 5 from the number pad matches a shortcut set as plain
        // 5.
        const int mods = static_cast<int>(k->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier |
                                                             Qt::AltModifier | Qt::MetaModifier));
        int pressed = k->key();
        // Shift+B arrives as Qt::Key_B with Shift; letters compare as upper case.
        if (pressed >= 'a' && pressed <= 'z') pressed -= 'a' - 'A';
        // key_ is in Qt's combined form, key code and modifier bits in one int: Ctrl+B is 0x42 |
        // 0x04000000 = 0x04000042. On a match the event is consumed and does not reach the focused
        // widget.
        if ((pressed | mods) != key_) return false;
        fire();
        return true;
    }

private:
    int key_ = 0;
};

// ---------- tests ----------

struct ScriptedHotKeyRegistry {
    QMutex mutex;
    // Holds borrowed pointers; a backend takes its own entry out in ungrab(), which its destructor
    // also calls. Several backends may hold the same key.
    std::vector<std::pair<HotKeyBackend*, int>> keys;
};

ScriptedHotKeyRegistry& scriptedHotKeyRegistry()
{
    static ScriptedHotKeyRegistry r;
    return r;
}

class ScriptedHotKeyBackend final : public HotKeyBackend
{
public:
    explicit ScriptedHotKeyBackend(GlobalHotKey* owner) : HotKeyBackend(owner) {}
    ~ScriptedHotKeyBackend() override { ungrab(); }
    int kind() const override { return GlobalHotKey::Scripted; }
    bool grab(int key) override
    {
        // Must come before the lock below, since ungrab() takes the same non-recursive mutex.
        ungrab();
        QMutexLocker lock(&scriptedHotKeyRegistry().mutex);
        scriptedHotKeyRegistry().keys.emplace_back(this, key);
        return true;
    }
    void ungrab() override
    {
        QMutexLocker lock(&scriptedHotKeyRegistry().mutex);
        auto& keys = scriptedHotKeyRegistry().keys;
        for (auto it = keys.begin(); it != keys.end();) it = it->first == this ? keys.erase(it) : it + 1;
    }
    void press() { fire(); }
};

}  // namespace

void HotKeyBackend::fire()
{
    emit owner_->activated();
}

HotKeyBackend* makeX11HotKeyBackend(GlobalHotKey* owner)
{
    // Null sends the GlobalHotKey constructor on to the application-wide filter.
    if (QGuiApplication::platformName() != QLatin1String("xcb") || !QX11Info::isPlatformX11()) return nullptr;
    xcb_connection_t* c = QX11Info::connection();
    if (!c) return nullptr;
    return new X11HotKeyBackend(owner, c, static_cast<xcb_window_t>(QX11Info::appRootWindow()));
}

HotKeyBackend* makeShortcutHotKeyBackend(GlobalHotKey* owner)
{
    return new ShortcutHotKeyBackend(owner);
}

HotKeyBackend* makeScriptedHotKeyBackend(GlobalHotKey* owner)
{
    return new ScriptedHotKeyBackend(owner);
}

GlobalHotKey::GlobalHotKey(QObject* parent)
    : QObject(parent)
{
    if (g_scriptedHotKeys.load()) {
        backend_.reset(makeScriptedHotKeyBackend(this));
        return;
    }
    backend_.reset(makeX11HotKeyBackend(this));
    if (!backend_) {
        static std::atomic<bool> logged{false};
        // exchange() lets just the first object in the process log this.
        if (!logged.exchange(true))
            qCInfo(lcHotKey, "no X11 display (%s): global keys work only while the program has the focus",
                   qPrintable(QGuiApplication::platformName()));
        backend_.reset(makeShortcutHotKeyBackend(this));
    }
}

GlobalHotKey::~GlobalHotKey() = default;

GlobalHotKey::Kind GlobalHotKey::kind() const
{
    return static_cast<Kind>(backend_->kind());
}

// Read only in the constructor, so objects that already exist keep their backend.
void GlobalHotKey::useScriptedBackend(bool on)
{
    g_scriptedHotKeys.store(on);
}

// The old key is let go first, so a false result leaves no shortcut at all, not the earlier one.
// An empty sequence clears the key and counts as success. Of a sequence such as Ctrl+K, Ctrl+C
// only the first chord is grabbed and stored.
bool GlobalHotKey::setShortcut(const QKeySequence& key)
{
    backend_->ungrab();
    registered_ = false;
    key_ = QKeySequence();
    if (key.isEmpty()) return true;
    const int first = key[0];
    if (!backend_->grab(first)) return false;
    key_ = QKeySequence(first);
    registered_ = true;
    return true;
}

int ScriptedHotKeys::press(const QKeySequence& key)
{
    if (key.isEmpty()) return 0;
    std::vector<ScriptedHotKeyBackend*> hit;
    {
        QMutexLocker lock(&scriptedHotKeyRegistry().mutex);
        // The cast holds because only ScriptedHotKeyBackend::grab() adds entries.
        for (auto& e : scriptedHotKeyRegistry().keys)
            if (e.second == key[0]) hit.push_back(static_cast<ScriptedHotKeyBackend*>(e.first));
    }
    // Fired after the lock is released, because a slot may call setShortcut(), which locks the
    // registry again.
    for (ScriptedHotKeyBackend* b : hit) b->press();
    return static_cast<int>(hit.size());
}

int ScriptedHotKeys::registeredCount(const QKeySequence& key)
{
    QMutexLocker lock(&scriptedHotKeyRegistry().mutex);
    int n = 0;
    // An empty sequence has no key[0] to compare, so it counts as 0.
    for (auto& e : scriptedHotKeyRegistry().keys) n += key.isEmpty() ? 0 : (e.second == key[0]);
    return n;
}

}  // namespace platform
