/*
 * Lays white captions over a background picture at fixed positions. The constructor creates the
 * labels under object names, and onTranslate() finds them by those names, so it can run again
 * whenever the language changes.
 */
#include "app/tools/troubleshoot/page01.h"

#include <QFont>
#include <QLabel>

#include "app/tools/troubleshoot/picturepage.h"

namespace {
QFont narrowFont(int points)
{
    QFont f(QStringLiteral("Arial Narrow"), points);
    f.setStretch(QFont::Condensed);
    return f;
}
}  // namespace

Page01::Page01(QWidget* parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("Page01"));
    setFixedWidth(585);
    setMinimumHeight(330);
    resize(585, 350);
    // dress() builds its style rule from the object name, so setObjectName() has to come first.
    picturepage::dress(this, QStringLiteral("01.jpg"));
    QFont black(QStringLiteral("Arial Black"), 14);
    black.setWeight(87);
    picturepage::place(this, "label", 50, 30, 486, 27, black);
    // The three lines stand 26 pixels apart, and the last ends at 304 + 20 = 324, inside the
    // minimum height of 330.
    picturepage::place(this, "label_2", 78, 252, 501, 20, narrowFont(12));
    picturepage::place(this, "label_3", 78, 278, 481, 20, narrowFont(12));
    picturepage::place(this, "label_4", 78, 304, 481, 20, narrowFont(12));
    onTranslate();
}

void Page01::onTranslate()
{
    setWindowTitle(tr("Frame"));
    findChild<QLabel*>(QStringLiteral("label"))->setText(tr("PUT ON THE GLOVE(S) AND/OR BODY STRAPS"));
    findChild<QLabel*>(QStringLiteral("label_2"))->setText(tr("Plug Sorbels into the glove(s) and / or body straps."));
    findChild<QLabel*>(QStringLiteral("label_3"))->setText(tr("Put on the glove(s) and/or body straps."));
    // The third step of its own, not the second again.
    findChild<QLabel*>(QStringLiteral("label_4"))->setText(tr("Fasten the straps so that no Sorbel can move."));
}
