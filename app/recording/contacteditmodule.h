#pragma once
// The feature module of contact editing: it owns the contact editor, publishes it for the
// play controller panel to place, and registers the keys that flip or reset the contact
// of the current frame.
#include "zusdk/imodule.h"
#include "zusdk/zuapplication.h"

class ContactEdit;

class ContactEditModule : public zusdk::IModule, public ZUApplication::IDelegate
{
public:
    struct ShortcutRow {
        int keyCode;
        bool reset;  // false: flip the contact, true: back to the solver's decision
        int joint;
        const char* title;  // translated in the context "QObject"
    };
    // The ten shortcuts in the order they are registered.
    static const ShortcutRow kShortcuts[10];

    bool initialize(ZUApplication* app) override;
    void shutdown() override;
    void release() override;

    // ZUApplication::IDelegate
    void OnLanguageChanged() override;

    ContactEdit* editor() const { return m_editor; }

private:
    ZUApplication* m_app = nullptr;
    ContactEdit* m_editor = nullptr;
};
