/*
 * Holds two parallel tables, default keys and title source texts, both indexed by accelerator id,
 * with a range-checked lookup for each. The keys are fixed values, while a title is translated at
 * the time it is asked for.
 */
#include "app/shell/defaultacceleratorkeys.h"

#include <QCoreApplication>

// The position in the table is the id, so entries must keep their order and match
// defaultAcceleratorTitles: id 22 is Ctrl+R here and "Record" there. An entry too many does not
// compile, but one too few would silently leave an empty key at the end. The table is filled at
// program start, so initializers of static objects in other source files must not rely on it.
const QKeySequence defaultAcceleratorKeys[kDefaultAcceleratorCount] = {
    QKeySequence(Qt::CTRL + Qt::Key_Up),        // 0  Play forward
    QKeySequence(Qt::CTRL + Qt::Key_Down),      // 1  Play backward
    QKeySequence(Qt::CTRL + Qt::Key_Right),     // 2  Step forward
    QKeySequence(Qt::CTRL + Qt::Key_Left),      // 3  Step backward
    QKeySequence(Qt::CTRL + Qt::Key_Home),      // 4  First frame
    QKeySequence(Qt::CTRL + Qt::Key_End),       // 5  Last frame
    QKeySequence(Qt::CTRL + Qt::Key_PageUp),    // 6  Loop toggle
    QKeySequence(Qt::Key_Q),                    // 7  Left foot contact/uncontact
    QKeySequence(Qt::Key_W),                    // 8  Right foot contact/uncontact
    QKeySequence(Qt::Key_E),                    // 9  Hip contact/uncontact
    QKeySequence(Qt::Key_R),                    // 10 Left hand contact/uncontact
    QKeySequence(Qt::Key_T),                    // 11 Right hand contact/uncontact
    QKeySequence(Qt::SHIFT + Qt::Key_Q),        // 12 Left foot default
    QKeySequence(Qt::SHIFT + Qt::Key_W),        // 13 Right foot default
    QKeySequence(Qt::SHIFT + Qt::Key_E),        // 14 Hip default
    QKeySequence(Qt::SHIFT + Qt::Key_R),        // 15 Left hand default
    QKeySequence(Qt::SHIFT + Qt::Key_T),        // 16 Right hand default
    QKeySequence(Qt::CTRL + Qt::Key_1),         // 17 Connect
    QKeySequence(Qt::CTRL + Qt::Key_2),         // 18 Disconnect
    QKeySequence(Qt::CTRL + Qt::Key_3),         // 19 Power off
    QKeySequence(Qt::CTRL + Qt::Key_W),         // 20 Calibration wizard
    QKeySequence(Qt::CTRL + Qt::Key_Z),         // 21 Zero out
    QKeySequence(Qt::CTRL + Qt::Key_R),         // 22 Record
    QKeySequence(Qt::CTRL + Qt::Key_F),         // 23 Full Screen
};

// The pointer leads into the static table, so callers must not delete it and it stays valid while
// the program runs. Id 23 gives Ctrl+F; -1 and 24 give null.
const QKeySequence* defaultAcceleratorKey(int id)
{
    if (id < 0 || id >= kDefaultAcceleratorCount)
        return nullptr;
    return &defaultAcceleratorKeys[id];
}

// QT_TRANSLATE_NOOP only marks the texts for the translation tools and leaves them in the source
// language, so they need a translate call before they are shown.
const char* const defaultAcceleratorTitles[kDefaultAcceleratorCount] = {
    QT_TRANSLATE_NOOP("YTShortCutManager", "Play forward"),
    QT_TRANSLATE_NOOP("YTShortCutManager", "Play backward"),
    QT_TRANSLATE_NOOP("YTShortCutManager", "Step forward"),
    QT_TRANSLATE_NOOP("YTShortCutManager", "Step backward"),
    QT_TRANSLATE_NOOP("YTShortCutManager", "First frame"),
    QT_TRANSLATE_NOOP("YTShortCutManager", "Last frame"),
    QT_TRANSLATE_NOOP("YTShortCutManager", "Loop toggle"),
    QT_TRANSLATE_NOOP("YTShortCutManager", "Left foot contact/uncontact"),
    QT_TRANSLATE_NOOP("YTShortCutManager", "Right foot contact/uncontact"),
    QT_TRANSLATE_NOOP("YTShortCutManager", "Hip contact/uncontact"),
    QT_TRANSLATE_NOOP("YTShortCutManager", "Left hand contact/uncontact"),
    QT_TRANSLATE_NOOP("YTShortCutManager", "Right hand contact/uncontact"),
    QT_TRANSLATE_NOOP("YTShortCutManager", "Left foot default"),
    QT_TRANSLATE_NOOP("YTShortCutManager", "Right foot default"),
    QT_TRANSLATE_NOOP("YTShortCutManager", "Hip default"),
    QT_TRANSLATE_NOOP("YTShortCutManager", "Left hand default"),
    QT_TRANSLATE_NOOP("YTShortCutManager", "Right hand default"),
    QT_TRANSLATE_NOOP("YTShortCutManager", "Connect"),
    QT_TRANSLATE_NOOP("YTShortCutManager", "Disconnect"),
    QT_TRANSLATE_NOOP("YTShortCutManager", "Power off"),
    QT_TRANSLATE_NOOP("YTShortCutManager", "Calibration wizard"),
    QT_TRANSLATE_NOOP("YTShortCutManager", "Zero out"),
    QT_TRANSLATE_NOOP("YTShortCutManager", "Record"),
    QT_TRANSLATE_NOOP("YTShortCutManager", "Full Screen"),
};

// Looks the title up on each call, so it follows a change of language as long as callers do not
// keep the result. The context here must equal the one in the table's macros, or no translation is
// found and the source text comes back.
QString defaultAcceleratorTitle(int id)
{
    if (id < 0 || id >= kDefaultAcceleratorCount)
        return QString();
    return QCoreApplication::translate("YTShortCutManager", defaultAcceleratorTitles[id]);
}
