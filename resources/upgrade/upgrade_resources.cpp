/*
 * Registers its own Qt resource collection, then the shared trouble-shoot one.
 */
#include "resources/upgrade/upgrade_resources.h"

#include "resources/troubleshoot/troubleshoot_resources.h"

#include <QtGlobal>

void initUpgradeResources()
{
    Q_INIT_RESOURCE(upgrade);
    initTroubleshootResources();
}
