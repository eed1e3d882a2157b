/*
 * Creates the contact editor, hands it to the UI manager and binds the shortcut table to it. Each
 * shortcut calls toggleCurrentFrame() or resetCurrentFrame() on the editor, which finds the frame
 * and the actor itself. initialize() must run before the editor is used, and shutdown() withdraws
 * it from the UI manager before deleting it.
 */
#include "app/recording/contacteditmodule.h"

#include "app/recording/contactedit.h"
#include "app/recording/recordingmodules.h"
#include "app/shell/keyarea.h"
#include "zusdk/zuuimanager.h"

#include <QCoreApplication>
#include <QPointer>
#include <QShortcut>

using zucore::solver::ContactEditor;

// The rows come in pairs for each joint: a flip, then a reset whose key code is the flip's plus
// 0x02000000.
const ContactEditModule::ShortcutRow ContactEditModule::kShortcuts[10] = {
    {0x51, false, ContactEditor::LeftFoot, QT_TRANSLATE_NOOP("QObject", "Left foot contact/uncontact")},
    {0x02000051, true, ContactEditor::LeftFoot, QT_TRANSLATE_NOOP("QObject", "Left foot default")},
    {0x57, false, ContactEditor::RightFoot, QT_TRANSLATE_NOOP("QObject", "Right foot contact/uncontact")},
    {0x02000057, true, ContactEditor::RightFoot, QT_TRANSLATE_NOOP("QObject", "Right foot default")},
    {0x52, false, ContactEditor::LeftHand, QT_TRANSLATE_NOOP("QObject", "Left hand contact/uncontact")},
    {0x02000052, true, ContactEditor::LeftHand, QT_TRANSLATE_NOOP("QObject", "Left hand default")},
    {0x54, false, ContactEditor::RightHand, QT_TRANSLATE_NOOP("QObject", "Right hand contact/uncontact")},
    {0x02000054, true, ContactEditor::RightHand, QT_TRANSLATE_NOOP("QObject", "Right hand default")},
    {0x45, false, ContactEditor::Hips, QT_TRANSLATE_NOOP("QObject", "Hip contact/uncontact")},
    {0x02000045, true, ContactEditor::Hips, QT_TRANSLATE_NOOP("QObject", "Hip default")},
};

bool ContactEditModule::initialize(ZUApplication* app)
{
    m_app = app;
    m_editor = new ContactEdit(nullptr);
    ZUUIManager* ui = app ? app->uiManager() : nullptr;
    if (ui)
        ui->setContactEditWidget(m_editor);
    if (app)
        app->addDelegate(this);
    // Stays disabled until the editor's own onFileOpened() enables it.
    m_editor->setEnabled(false);
    if (ui) {
        // The actions are handed to the UI manager and may outlive the editor. After shutdown()
        // deletes it, the QPointer is null and the keys do nothing.
        QPointer<ContactEdit> editor(m_editor);
        for (const ShortcutRow& row : kShortcuts) {
            ShortcutItem item;
            const auto joint = ContactEdit::EContactJoint(row.joint);
            if (row.reset)
                item.action = [editor, joint] {
                    if (editor)
                        editor->resetCurrentFrame(joint);
                };
            else
                item.action = [editor, joint] {
                    if (editor)
                        editor->toggleCurrentFrame(joint);
                };
            const char* title = row.title;
            // Translated at each call, so the title follows a language change.
            item.title = [title] { return QCoreApplication::translate("QObject", title); };
            item.contextWidget = m_editor;
            item.keyCode = row.keyCode;
            ui->addShortcut(item);
        }
        // The keys edit the recording at the play head: only where the user looks at it.
        keyarea::mark(m_editor);
        // Collects the shortcuts that are direct children of the editor at this moment, so it has
        // to follow the loop.
        keyarea::gate(m_editor->findChildren<QShortcut*>(QString(), Qt::FindDirectChildrenOnly), m_editor);
    }
    return true;
}

void ContactEditModule::shutdown()
{
    if (m_app) {
        // Both registrations are withdrawn while the editor still exists, so the UI manager is not
        // left with a deleted widget.
        m_app->removeDelegate(this);
        if (ZUUIManager* ui = m_app->uiManager())
            ui->setContactEditWidget(nullptr);
    }
    delete m_editor;
    m_editor = nullptr;
}

void ContactEditModule::release()
{
    // A module that was never shut down still frees its editor.
    if (m_editor)
        shutdown();
    // The object frees itself, so it must come from new, as in createContactEditModule(), and must
    // not be used afterwards.
    delete this;
}

void ContactEditModule::OnLanguageChanged()
{
    if (m_editor)
        m_editor->retranslateUi();
}

zusdk::IModule* createContactEditModule()
{
    return new ContactEditModule;
}
