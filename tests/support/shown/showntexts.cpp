/*
 * Collects the texts a widget tree would show and checks them for missing translation and for
 * clipping. textsOf() walks the widgets and writes entries of the form "name kind: text", which
 * untranslated() splits again and looks up in a Catalogue. The catalogue must be loaded from a
 * translation file first; it holds the source texts whose translation differs, so meeting one of
 * them on screen means it was shown untranslated. clippedLabels() works apart from this, comparing
 * the room each label needs with the size it has, so the layout must be settled before it is
 * called.
 */
#include "tests/support/shown/showntexts.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QDockWidget>
#include <QFontMetrics>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QTabBar>
#include <QTableWidget>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QToolBar>
#include <QTreeWidget>
#include <QXmlStreamReader>

#include <algorithm>

namespace shown {
namespace {

// Markup is reduced to its visible words, so that tags do not end up in the reported text.
QString plain(const QString& text)
{
    return Qt::mightBeRichText(text) ? QTextDocumentFragment::fromHtml(text).toPlainText() : text;
}

void add(QStringList* out, const QObject* where, const char* what, const QString& text)
{
    // Blank texts are dropped here, so callers pass on whatever a widget returns without checking
    // it.
    if (text.trimmed().isEmpty())
        return;
    // The class name stands in for a missing object name: an unnamed QLabel showing Speed gives
    // "QLabel label: Speed". The values go in through one arg() call, so a "%1" inside the text is
    // not replaced.
    const QString name =
        where->objectName().isEmpty() ? QLatin1String(where->metaObject()->className()) : where->objectName();
    *out << QStringLiteral("%1 %2: %3").arg(name, QLatin1String(what), text);
}

void addActions(QStringList* out, const QWidget* owner, const QList<QAction*>& actions, int depth = 0)
{
    for (QAction* a : actions) {
        if (a->isSeparator() || !a->isVisible())
            continue;
        add(out, owner, "action", a->text());
        // Qt derives a tooltip from the action's text when none is set, without the mnemonic mark;
        // listing that would only repeat the text.
        if (a->toolTip() != a->text() && a->toolTip() != QString(a->text()).remove(QLatin1Char('&')))
            add(out, owner, "action tip", a->toolTip());
        // The depth limit ends the recursion even if a menu were to contain itself; submenus are
        // followed four levels below the first list.
        if (a->menu() && depth < 4)
            addActions(out, a->menu(), a->menu()->actions(), depth + 1);
    }
}

void addItems(QStringList* out, QTreeWidget* tree)
{
    if (!tree->isHeaderHidden())
        for (int c = 0; c < tree->columnCount(); ++c)
            add(out, tree, "header", tree->headerItem()->text(c));
    // Two levels are read, top items and their children; anything nested deeper is not listed.
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = tree->topLevelItem(i);
        for (int c = 0; c < tree->columnCount(); ++c)
            add(out, tree, "item", item->text(c));
        for (int k = 0; k < item->childCount(); ++k)
            for (int c = 0; c < tree->columnCount(); ++c)
                add(out, tree, "item", item->child(k)->text(c));
    }
}

}  // namespace

QStringList textsOf(QWidget* root)
{
    QStringList out;
    QList<QWidget*> widgets{root};
    // isVisibleTo() asks whether a widget would show if the root were shown, so a form can be read
    // without opening it. The root itself is taken whatever its state.
    for (QWidget* w : root->findChildren<QWidget*>())
        if (w->isVisibleTo(root))
            widgets << w;
    for (QWidget* w : widgets) {
        if (w->isWindow())
            add(&out, w, "title", w->windowTitle());
        add(&out, w, "tip", plain(w->toolTip()));
        // Each widget takes the first branch that fits. Buttons of every kind, check boxes and
        // tool buttons included, come through QAbstractButton.
        if (auto* l = qobject_cast<QLabel*>(w))
            add(&out, w, "label", plain(l->text()));
        else if (auto* b = qobject_cast<QAbstractButton*>(w))
            add(&out, w, "button", b->text());
        else if (auto* g = qobject_cast<QGroupBox*>(w))
            add(&out, w, "group", g->title());
        else if (auto* t = qobject_cast<QTabBar*>(w)) {
            for (int i = 0; i < t->count(); ++i)
                add(&out, w, "tab", t->tabText(i));
        } else if (auto* c = qobject_cast<QComboBox*>(w)) {
            for (int i = 0; i < c->count(); ++i)
                add(&out, w, "item", c->itemText(i));
        } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
            add(&out, w, "placeholder", e->placeholderText());
        } else if (auto* tree = qobject_cast<QTreeWidget*>(w)) {
            addItems(&out, tree);
        } else if (auto* list = qobject_cast<QListWidget*>(w)) {
            for (int i = 0; i < list->count(); ++i)
                add(&out, w, "item", list->item(i)->text());
        } else if (auto* table = qobject_cast<QTableWidget*>(w)) {
            for (int c = 0; c < table->columnCount(); ++c)
                if (QTableWidgetItem* h = table->horizontalHeaderItem(c))
                    add(&out, w, "header", h->text());
        } else if (auto* bar = qobject_cast<QMenuBar*>(w)) {
            addActions(&out, w, bar->actions());
        } else if (auto* tools = qobject_cast<QToolBar*>(w)) {
            add(&out, w, "title", tools->windowTitle());
            addActions(&out, w, tools->actions());
        } else if (auto* dock = qobject_cast<QDockWidget*>(w)) {
            add(&out, w, "title", dock->windowTitle());
        }
    }
    // Equal entries collapse into one, for example a floating dock's title, which is added both as
    // a window's and as a dock's.
    out.removeDuplicates();
    return out;
}

bool Catalogue::load(const QString& tsPath)
{
    QFile f(tsPath);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    QXmlStreamReader xml(&f);
    // Carries the latest source text to the translation element that follows it, so the file must
    // give them in that order.
    QString source;
    QSet<QString> same;
    QSet<QString> differs;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == QLatin1String("source")) {
            source = xml.readElementText();
        } else if (xml.name() == QLatin1String("translation")) {
            // A text with a count holds its forms in elements of their own.
            const QString translation = xml.readElementText(QXmlStreamReader::IncludeChildElements);
            (translation == source || translation.isEmpty() ? same : differs) << source;
        }
    }
    // A parse error returns before the set is assigned, so a failed load keeps the earlier
    // contents. On success, a source translated in one context but left equal or empty in another
    // is taken out: it could not be told from a correct text.
    if (xml.hasError())
        return false;
    // A source that some context keeps as it is may stay English wherever it shows.
    untranslated_ = differs - same;
    return true;
}

// Names, units and abbreviations that read the same in every language. They are compared as whole
// texts with case: "USB" is exempt, "USB port" is not.
const QSet<QString>& Catalogue::keptAsIs()
{
    static const QSet<QString> kept = {
        QStringLiteral("Vexo Sorbel"),
        QStringLiteral("Harvester"),
        QStringLiteral("Sorbel"),
        QStringLiteral("Kova"),
        QStringLiteral("BVH"),
        QStringLiteral("FBX"),
        QStringLiteral("Wi-Fi"),
        QStringLiteral("WiFi"),
        QStringLiteral("USB"),
        QStringLiteral("IP"),
        QStringLiteral("SSID"),
        QStringLiteral("cm"),
        QStringLiteral("mm"),
        QStringLiteral("Hz"),
        QStringLiteral("fps"),
        QStringLiteral("ms"),
        // Axis names, and the English translation's name of itself in the list of languages.
        QStringLiteral("X"),
        QStringLiteral("Y"),
        QStringLiteral("Z"),
        QStringLiteral("English (United States)"),
    };
    return kept;
}

bool Catalogue::isUntranslatedSource(const QString& text) const
{
    if (keptAsIs().contains(text.trimmed()))
        return false;
    // Tried as shown and then trimmed, because a source may itself have outer spaces while a
    // widget may pad a text that has none.
    return untranslated_.contains(text) || untranslated_.contains(text.trimmed());
}

namespace {

// Whether the ink of a label's plain, unwrapped lines stays inside its contents rectangle
// when the lines stand as the label aligns them: a line box taller than the rectangle may
// still show all of its glyphs, a cut one does not.
bool inkFitsDown(const QLabel* l)
{
    QRect box = l->contentsRect();
    // The label's margin lies inside its contents rectangle, so it is taken off to get the area
    // the text is aligned in.
    box.adjust(l->margin(), l->margin(), -l->margin(), -l->margin());
    const QFontMetrics fm(l->font());
    const QStringList lines = l->text().split(QLatin1Char('\n'));
    // Line spacing separates the lines and the last adds only its own height: two lines with
    // spacing 16 and height 15 take 31.
    const int height = fm.lineSpacing() * (lines.size() - 1) + fm.height();
    const Qt::Alignment align = l->alignment();
    // QRect::bottom() is the last row inside, hence the + 1. When the text is taller than the box,
    // the centred or bottom-aligned top falls above it.
    const int top = align & Qt::AlignTop ? box.top()
        : align & Qt::AlignBottom        ? box.bottom() + 1 - height
                                         : box.top() + (box.height() - height) / 2;
    int inkTop = box.top();
    int inkBottom = box.top();
    bool any = false;
    for (int i = 0; i < lines.size(); ++i) {
        if (lines[i].trimmed().isEmpty())
            continue;
        const QRect ink = fm.tightBoundingRect(lines[i]);
        // Glyph rectangles are relative to the baseline, with negative values above it. In a box
        // of rows 0 to 13, a centred line of height 17 and ascent 13 starts at -1, with its
        // baseline at 12. Ink from -9 to 0 covers rows 3 to 12 and fits; ink down to 2 reaches row
        // 14 and is cut.
        const int baseline = top + fm.ascent() + i * fm.lineSpacing();
        inkTop = any ? std::min(inkTop, baseline + ink.top()) : baseline + ink.top();
        inkBottom = any ? std::max(inkBottom, baseline + ink.bottom()) : baseline + ink.bottom();
        any = true;
    }
    return inkTop >= box.top() && inkBottom <= box.bottom();
}

}  // namespace

QStringList clippedLabels(QWidget* root)
{
    QStringList out;
    // findChildren() leaves out the root, so a root that is itself a label is added by hand; it is
    // checked even when hidden.
    QList<QLabel*> labels = root->findChildren<QLabel*>();
    if (auto* self = qobject_cast<QLabel*>(root))
        labels.prepend(self);
    for (QLabel* l : labels) {
        if (l->text().trimmed().isEmpty() || (l != root && !l->isVisibleTo(root)))
            continue;
        // The label's own measure of its text: a line (or, wrapped, the longest word) across,
        // and all its lines down at the width it has.
        QSize need = l->wordWrap() ? QSize(l->minimumSizeHint().width(), l->heightForWidth(l->width())) : l->sizeHint();
        // heightForWidth() gives -1 when the height does not depend on the width; the size hint
        // takes its place.
        if (need.height() < 0)
            need.setHeight(l->sizeHint().height());
        bool across = need.width() <= l->width();
        bool down = need.height() <= l->height();
        // Plain lines that stand whole although their line boxes are a little taller.
        if (!down && !l->wordWrap() && !Qt::mightBeRichText(l->text()) && l->textFormat() != Qt::RichText)
            down = inkFitsDown(l);
        // A label that lets its layout make it smaller than its text says so itself: the rows
        // of a panel that may get thinner than a line when the panel is small.
        across = across || l->sizePolicy().horizontalPolicy() == QSizePolicy::Ignored;
        // Each direction is excused on its own: a label with an ignored height is still reported
        // when it is too narrow.
        down = down || l->sizePolicy().verticalPolicy() == QSizePolicy::Ignored;
        if (across && down)
            continue;
        // A throwaway list lets add() build the usual entry form, and value(0) gives an empty
        // string if add() dropped a blank text.
        QStringList where;
        add(&where, l, "label", plain(l->text()).replace(QLatin1Char('\n'), QLatin1String(" / ")));
        out << QStringLiteral("%1 (needs %2x%3, has %4x%5)")
                   .arg(where.value(0))
                   .arg(need.width())
                   .arg(need.height())
                   .arg(l->width())
                   .arg(l->height());
    }
    return out;
}

QStringList untranslated(const QStringList& texts, const Catalogue& catalogue)
{
    QStringList out;
    for (const QString& entry : texts) {
        // Splits at the first ": ", so a colon in the text survives: "QLabel label: Mode: fast" is
        // looked up as "Mode: fast". An entry without the separator is looked up whole.
        const int colon = entry.indexOf(QStringLiteral(": "));
        const QString text = colon < 0 ? entry : entry.mid(colon + 2);
        if (catalogue.isUntranslatedSource(text))
            out << entry;
    }
    return out;
}

}  // namespace shown
