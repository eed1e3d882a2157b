#pragma once
// Keys that edit what the user looks at (the contact keys) act only while the keyboard
// focus is in a widget marked as their area: the 3D view, the contact strips and the play
// controller. Anywhere else (the Working Directory tree, the actor list, a parameter slider,
// a text field) the same keys belong to the focused widget and edit nothing.
class QShortcut;
class QWidget;

#include <QList>

namespace keyarea {

// Marks `area` (and so all its children) as a place where the contact keys act. A widget
// that takes no focus learns to take it on a click, so a click into it moves the focus there.
void mark(QWidget* area);

// Whether the contact keys act with the keyboard focus on `focus` (null: nowhere, no).
// Inside an area, text fields, spin boxes, combo boxes and item views keep their keys.
bool applies(const QWidget* focus);

// Keeps `shortcuts` enabled only while the focus is in an area; follows every focus change
// for as long as `owner` lives. A disabled shortcut leaves its key to the focused widget.
void gate(const QList<QShortcut*>& shortcuts, QWidget* owner);

}  // namespace keyarea
