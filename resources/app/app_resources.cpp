/*
 * Registers two compiled-in Qt resource collections together, once per process, through a
 * function-local static.
 */
#include "resources/app/app_resources.h"

#include <QtCore/qglobal.h>

static int registerAppResources()
{
    Q_INIT_RESOURCE(apppictures);
    Q_INIT_RESOURCE(appicon);
    return 1;
}

void initAppResources()
{
    static const int registered = registerAppResources();
    (void)registered;
}
