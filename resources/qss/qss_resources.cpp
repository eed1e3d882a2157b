/*
 * Registers one compiled-in Qt resource collection at the first call and does nothing on later
 * ones.
 */
#include "resources/qss/qss_resources.h"

#include <QtCore/qglobal.h>

static int registerStyleSheetResources()
{
    Q_INIT_RESOURCE(qss);
    return 1;
}

void initStyleSheetResources()
{
    static const int registered = registerStyleSheetResources();
    (void)registered;
}
