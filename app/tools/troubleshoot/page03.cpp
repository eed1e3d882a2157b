#include "app/tools/troubleshoot/page03.h"

#include <QFont>
#include <QLabel>

Page03::Page03(QWidget* parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("Page03"));
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Raised);
    setFixedSize(599, 306);
    setStyleSheet(QStringLiteral("#Page03 { background-image: url(:/troubleshoot/resources/troubleshoot/03.jpg); "
                                 "background-repeat: no-repeat; background-position: top left; }"));
    QFont black(QStringLiteral("Arial Black"), 14);
    black.setWeight(87);
    place("label", 60, 30, 461, 41, black);
    onTranslate();
}

void Page03::onTranslate()
{
    setWindowTitle(tr("Frame"));
    findChild<QLabel*>(QStringLiteral("label"))->setText(tr("CONNECT TO COMPUTER --- USB MODE"));
}

QLabel* Page03::place(const char* name, int x, int y, int w, int h, const QFont& font)
{
    auto* label = new QLabel(this);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(x, y, w, h);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("background: transparent; color: #ffffff;"));
    return label;
}
