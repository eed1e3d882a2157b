/*
 * Sets up the sensors' questions on TroubleShootPage, with an LED area 218 pixels high and a
 * 14-point Calibri question; TroubleShootObj names Carlito as the substitute where Calibri is
 * missing.
 */
#include "app/tools/troubleshoot/troubleshootsorbelpage.h"

#include "app/tools/troubleshoot/decisiontree.h"

#include <QFont>
#include <QLabel>

TroubleShootSorbelPage::TroubleShootSorbelPage(TroubleShootObj* obj, QWidget* parent)
    : TroubleShootPage(obj, parent, troubleshoot::kSorbelContext,
          QT_TRANSLATE_NOOP("TroubleShootSorbelPage", "Are all sorbel sensors' lights in breathing mode?"),
          "SorbelBreath", "SorbelBreath", 218)
{
    setObjectName(QStringLiteral("TroubleShootSorbelPage"));
    QFont font(QStringLiteral("Calibri"), 14);
    font.setWeight(75);
    question_->setFont(font);
}
