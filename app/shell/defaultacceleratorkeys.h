#pragma once

#include <QKeySequence>
#include <QString>

// Number of accelerator ids of the older shortcut file (0 to 23).
constexpr int kDefaultAcceleratorCount = 24;

// Default keys of the shortcut an accelerator id of the older shortcut file meant.
extern const QKeySequence defaultAcceleratorKeys[kDefaultAcceleratorCount];

// The entry for an id, or null when the id lies outside 0 to 23.
const QKeySequence* defaultAcceleratorKey(int id);

// Source text of the shortcut's title (translation context "YTShortCutManager").
extern const char* const defaultAcceleratorTitles[kDefaultAcceleratorCount];

// The translated title for an id; empty outside 0 to 23.
QString defaultAcceleratorTitle(int id);
