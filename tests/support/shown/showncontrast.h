#pragma once
// How well a line of a text view reads, from the pixels the view shows.
#include <QString>

class QTextEdit;

namespace shown {

// The WCAG contrast ratio (1 to 21) of the first line of `view` that holds `text`: the ground
// is the colour most of the view's pixels have, the ink the pixel of that line that stands
// farthest from it. The line is scrolled into view first. 0 when no line holds the text.
// `what`, when given, says which colours on which rectangle were found.
double lineContrast(QTextEdit* view, const QString& text, QString* what = nullptr);

// The WCAG contrast ratio of two colours given as 0xRRGGBB.
double contrastOf(unsigned a, unsigned b);

}  // namespace shown
