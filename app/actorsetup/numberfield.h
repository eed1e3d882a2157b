#pragma once
// Number input in the C locale for the panels' line edits: text that cannot become a number
// cannot be typed, and leaving a field (or pressing Return) with text that is no number
// brings back the value it showed. A field remembers the text it was last given, so a
// panel writes back only what the user changed.
#include <QString>

class QLineEdit;

namespace numberfield {

void makeDecimal(QLineEdit* edit, int decimals = 6);
void makeInteger(QLineEdit* edit, int bottom, int top);
// Shows a value (not a user edit).
void show(QLineEdit* edit, const QString& text);
// The text the field was last given.
QString shown(QLineEdit* edit);
// The user changed the text since it was shown.
bool edited(QLineEdit* edit);
// The text is a whole number of the field's kind.
bool acceptable(QLineEdit* edit);
// Brings back the shown text.
void restore(QLineEdit* edit);
double decimal(QLineEdit* edit);
int integer(QLineEdit* edit);

}  // namespace numberfield
