#pragma once
// Backends of GlobalHotKey (internal).
#include <QKeySequence>

namespace platform {

class GlobalHotKey;

class HotKeyBackend
{
public:
    explicit HotKeyBackend(GlobalHotKey* owner) : owner_(owner) {}
    virtual ~HotKeyBackend() = default;
    virtual bool grab(int key) = 0;  // key with modifier flags
    virtual void ungrab() = 0;
    virtual int kind() const = 0;

protected:
    void fire();
    GlobalHotKey* owner_;
};

HotKeyBackend* makeX11HotKeyBackend(GlobalHotKey* owner);  // null when not on xcb
HotKeyBackend* makeShortcutHotKeyBackend(GlobalHotKey* owner);
HotKeyBackend* makeScriptedHotKeyBackend(GlobalHotKey* owner);

}  // namespace platform
