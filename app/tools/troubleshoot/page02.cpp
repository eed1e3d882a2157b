/*
 * Places captions over a picture from one table and fills them by name in onTranslate(). The two
 * lists are tied only by the object names: a name added to the texts needs a row in kCaptions,
 * since findChild() gives null for a label that was not placed.
 */
#include "app/tools/troubleshoot/page02.h"

#include <QFont>
#include <QLabel>

#include "app/tools/troubleshoot/picturepage.h"

namespace {
struct Caption {
    const char* name;
    int x, y, w, h;
    bool small;
};
// Positions are pixels within the page. Some captions span two labels: "label" at y 11 and
// "label_2" at y 25 read as "Necessary" over " node", and "label_3" with "label_11" as "Optional"
// over " node".
const Caption kCaptions[] = {
    {"label", 32, 11, 61, 16, false},
    {"label_3", 30, 50, 52, 16, false},
    {"label_4", 31, 222, 61, 16, false},
    {"label_5", 31, 239, 61, 16, false},
    {"label_6", 31, 258, 61, 16, false},
    {"label_7", 30, 277, 61, 16, false},
    {"label_8", 112, 9, 51, 16, true},
    {"label_9", 113, 159, 61, 16, true},
    {"label_10", 321, 10, 61, 16, true},
    {"label_2", 32, 25, 34, 16, false},
    {"label_11", 30, 63, 34, 16, false},
};
}  // namespace

Page02::Page02(QWidget* parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("Page02"));
    setMinimumSize(540, 300);
    resize(540, 300);
    picturepage::dress(this, QStringLiteral("02.jpg"), QStringLiteral("border: 1px outset black; "));
    QFont small(QStringLiteral("Arial Narrow"), 7);
    small.setStretch(QFont::Condensed);
    QFont normal;
    normal.setPointSize(8);
    for (const Caption& c : kCaptions)
        picturepage::place(this, c.name, c.x, c.y, c.w, c.h, c.small ? small : normal);
    onTranslate();
}

void Page02::onTranslate()
{
    setWindowTitle(tr("Frame"));
    // Built anew on each call so that tr() uses the current language; a static array would keep
    // the first one.
    const struct {
        const char* name;
        QString text;
    } texts[] = {
        {"label", tr("Necessary")},
        {"label_3", tr("Optional")},
        {"label_4", tr("Suggested")},
        {"label_5", tr("Complete")},
        {"label_6", tr("Optional")},
        {"label_7", tr("Simplified")},
        {"label_8", tr("SINGLE ARM")},
        {"label_9", tr("UPPER BODY")},
        {"label_10", tr("FULL BODY")},
        {"label_2", tr(" node")},
        {"label_11", tr(" node")},
    };
    for (const auto& t : texts)
        findChild<QLabel*>(QString::fromLatin1(t.name))->setText(t.text);
}
