/*
 * Registers one compiled-in Qt resource collection directly, on each call.
 */
#include "resources/troubleshoot/troubleshoot_resources.h"

#include <QtGlobal>

void initTroubleshootResources()
{
    Q_INIT_RESOURCE(troubleshoot);
}
