#pragma once
// The texts a user sees in a window, and a check of them against the shipped translation:
// a text that is an English source text of "resources/lang/<language>.ts" whose translation
// differs from it was left untranslated on screen. And the labels whose text is cut off.
#include <QSet>
#include <QString>
#include <QStringList>

class QWidget;

namespace shown {

// Every visible text of `root` and of its children shown with it: window titles, tool tips,
// labels (rich text as plain), buttons, group boxes, tabs, combo items, placeholders, headers
// and items of lists, trees and tables, menus and tool-bar actions. Each as "<where>: <text>".
QStringList textsOf(QWidget* root);

class Catalogue
{
public:
    // Reads a translation file (the ".ts" source form); false when it cannot.
    bool load(const QString& tsPath);
    // True when `text` (as shown, or trimmed) is an English source whose translation differs
    // from it and it is not one of the names that stay English.
    bool isUntranslatedSource(const QString& text) const;
    // The names and units that stay as they are in every language.
    static const QSet<QString>& keptAsIs();
    int size() const { return untranslated_.size(); }

private:
    QSet<QString> untranslated_;  // sources with a different translation
};

// The entries of `texts` ("<where>: <text>") whose text the catalogue reports.
QStringList untranslated(const QStringList& texts, const Catalogue& catalogue);

// Every label of `root` (itself included) shown with it whose text does not fit its
// rectangle in the label's own font: too narrow for a line or a word, or too low for its
// lines (for plain unwrapped lines: too low for their glyphs where the label places them).
// A label whose size policy is Ignored in a direction may be smaller than its text there.
// Each as "<where>: <text> (needs WxH, has WxH)".
QStringList clippedLabels(QWidget* root);

}  // namespace shown
