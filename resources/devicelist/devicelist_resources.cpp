/*
 * Registers one compiled-in Qt resource collection once, even when several threads make the first
 * call together.
 */
#include "resources/devicelist/devicelist_resources.h"

#include <QtCore/qglobal.h>

static int registerDeviceListResources()
{
    Q_INIT_RESOURCE(devicelist);
    return 1;
}

void initDeviceListResources()
{
    static const int registered = registerDeviceListResources();
    (void)registered;
}
