/*
 * Gives a page its background picture and puts labels on it by absolute position, with no layout,
 * so a translated text has to fit the given width.
 */
#include "app/tools/troubleshoot/picturepage.h"

#include <QFont>
#include <QFrame>
#include <QLabel>

namespace picturepage {

void dress(QFrame* page, const QString& picture, const QString& extraStyle)
{
    page->setFrameShape(QFrame::StyledPanel);
    page->setFrameShadow(QFrame::Raised);
    // The selector names the page itself, so child labels do not repeat the picture or border; for
    // Page03 the rule starts with "#Page03".
    page->setStyleSheet(QStringLiteral("#%1 { background-image: url(:/troubleshoot/resources/troubleshoot/%2); "
                                       "background-repeat: no-repeat; background-position: top left; %3}")
                            .arg(page->objectName(), picture, extraStyle));
}

QLabel* place(QWidget* page, const char* name, int x, int y, int w, int h, const QFont& font)
{
    auto* label = new QLabel(page);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(x, y, w, h);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("background: transparent; color: #ffffff;"));
    return label;
}

}  // namespace picturepage
