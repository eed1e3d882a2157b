/*
 * Shows one heading over a picture on a fixed-size page; the constructor places the label before
 * onTranslate() looks it up by name, and later calls only replace the texts.
 */
#include "app/tools/troubleshoot/page03.h"

#include <QFont>
#include <QLabel>

#include "app/tools/troubleshoot/picturepage.h"

Page03::Page03(QWidget* parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("Page03"));
    setFixedSize(599, 306);
    picturepage::dress(this, QStringLiteral("03.jpg"));
    QFont black(QStringLiteral("Arial Black"), 14);
    black.setWeight(87);
    picturepage::place(this, "label", 60, 30, 461, 41, black);
    onTranslate();
}

void Page03::onTranslate()
{
    setWindowTitle(tr("Frame"));
    findChild<QLabel*>(QStringLiteral("label"))->setText(tr("CONNECT TO COMPUTER --- USB MODE"));
}
