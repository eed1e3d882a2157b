#pragma once

class QLabel;

namespace labelfit {

// Makes a label's text fit its geometry: with the text's own line breaks at the label's
// size or up to `unwrappedSteps` points smaller, else wrapped at word bounds as well, at
// the largest size down to `minPointSize` that fits. Call it after the text (or the
// language) changes. True when the text fits.
bool fit(QLabel* label, int minPointSize = 8, int unwrappedSteps = 3);

// Whether the label's text, as wrapped at its width, fits its geometry.
bool fits(const QLabel* label);

}  // namespace labelfit
