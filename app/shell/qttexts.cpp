/*
 * Supplies one fixed table of context and source text pairs. It holds no translations: each pair
 * is the key under which a translator is asked, so a user of the table can look up or check every
 * entry.
 */
#include "app/shell/qttexts.h"

#include <QtGlobal>

namespace QtTexts {

// The vector is a function-local static, built on the first call and shared by later ones, so
// callers may keep the reference while the program runs. Its entries point at string literals and
// own nothing.
const QVector<Text>& all()
{
    // QT_TRANSLATE_NOOP yields its source text unchanged and marks it for Qt's lupdate tool.
    // Context and text must both equal what Qt's widgets ask for, character by character,
    // including ampersands and dots: "&Next >" and "&Next" are two entries, and "Cancel" stands
    // once under QWizard and once under QPlatformTheme. The context is written twice on a line,
    // for the field and for the macro, and both must agree.
    static const QVector<Text> texts = {
        // QWizard's buttons (the wizard styles used on this platform).
        {"QWizard", QT_TRANSLATE_NOOP("QWizard", "< &Back")},
        {"QWizard", QT_TRANSLATE_NOOP("QWizard", "&Next >")},
        {"QWizard", QT_TRANSLATE_NOOP("QWizard", "&Next")},
        {"QWizard", QT_TRANSLATE_NOOP("QWizard", "&Finish")},
        {"QWizard", QT_TRANSLATE_NOOP("QWizard", "Cancel")},
        {"QWizard", QT_TRANSLATE_NOOP("QWizard", "&Help")},
        {"QWizard", QT_TRANSLATE_NOOP("QWizard", "Commit")},
        // Standard buttons of message boxes and button boxes.
        {"QPlatformTheme", QT_TRANSLATE_NOOP("QPlatformTheme", "OK")},
        {"QPlatformTheme", QT_TRANSLATE_NOOP("QPlatformTheme", "Save")},
        {"QPlatformTheme", QT_TRANSLATE_NOOP("QPlatformTheme", "Save All")},
        {"QPlatformTheme", QT_TRANSLATE_NOOP("QPlatformTheme", "Open")},
        {"QPlatformTheme", QT_TRANSLATE_NOOP("QPlatformTheme", "&Yes")},
        {"QPlatformTheme", QT_TRANSLATE_NOOP("QPlatformTheme", "Yes to &All")},
        {"QPlatformTheme", QT_TRANSLATE_NOOP("QPlatformTheme", "&No")},
        {"QPlatformTheme", QT_TRANSLATE_NOOP("QPlatformTheme", "N&o to All")},
        {"QPlatformTheme", QT_TRANSLATE_NOOP("QPlatformTheme", "Abort")},
        {"QPlatformTheme", QT_TRANSLATE_NOOP("QPlatformTheme", "Retry")},
        {"QPlatformTheme", QT_TRANSLATE_NOOP("QPlatformTheme", "Ignore")},
        {"QPlatformTheme", QT_TRANSLATE_NOOP("QPlatformTheme", "Close")},
        {"QPlatformTheme", QT_TRANSLATE_NOOP("QPlatformTheme", "Cancel")},
        {"QPlatformTheme", QT_TRANSLATE_NOOP("QPlatformTheme", "Discard")},
        {"QPlatformTheme", QT_TRANSLATE_NOOP("QPlatformTheme", "Help")},
        {"QPlatformTheme", QT_TRANSLATE_NOOP("QPlatformTheme", "Apply")},
        {"QPlatformTheme", QT_TRANSLATE_NOOP("QPlatformTheme", "Reset")},
        {"QPlatformTheme", QT_TRANSLATE_NOOP("QPlatformTheme", "Restore Defaults")},
        // A message box with details.
        {"QMessageBox", QT_TRANSLATE_NOOP("QMessageBox", "Show Details...")},
        {"QMessageBox", QT_TRANSLATE_NOOP("QMessageBox", "Hide Details...")},
        // The context menu of text fields.
        {"QLineEdit", QT_TRANSLATE_NOOP("QLineEdit", "&Undo")},
        {"QLineEdit", QT_TRANSLATE_NOOP("QLineEdit", "&Redo")},
        {"QLineEdit", QT_TRANSLATE_NOOP("QLineEdit", "Cu&t")},
        {"QLineEdit", QT_TRANSLATE_NOOP("QLineEdit", "&Copy")},
        {"QLineEdit", QT_TRANSLATE_NOOP("QLineEdit", "&Paste")},
        {"QLineEdit", QT_TRANSLATE_NOOP("QLineEdit", "Delete")},
        {"QLineEdit", QT_TRANSLATE_NOOP("QLineEdit", "Select All")},
    };
    return texts;
}

}  // namespace QtTexts
