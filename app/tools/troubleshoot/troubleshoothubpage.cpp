/*
 * Sets up the hub's questions on TroubleShootPage: the translation context, the first question,
 * its LED movie and background, and an LED area 210 pixels high.
 */
#include "app/tools/troubleshoot/troubleshoothubpage.h"

#include "app/tools/troubleshoot/decisiontree.h"

#include <QFont>
#include <QLabel>

TroubleShootHubPage::TroubleShootHubPage(TroubleShootObj* obj, QWidget* parent)
    : TroubleShootPage(obj, parent, troubleshoot::kHubContext,
          QT_TRANSLATE_NOOP("TroubleShootHubPage", "Is Hub working (breathing status)?"), "HubBreath", "HubBreath", 210)
{
    setObjectName(QStringLiteral("TroubleShootHubPage"));
}
