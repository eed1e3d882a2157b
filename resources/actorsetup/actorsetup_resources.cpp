/*
 * Registers one compiled-in Qt resource collection behind a function-local static, so repeated
 * calls register once.
 */
#include "resources/actorsetup/actorsetup_resources.h"

#include <QtCore/qglobal.h>

static int registerActorSetupResources()
{
    Q_INIT_RESOURCE(actorsetup);
    return 1;
}

void initActorSetupResources()
{
    static const int registered = registerActorSetupResources();
    (void)registered;
}
