/*
 * Registers one compiled-in Qt resource collection the first time it is asked, using a
 * function-local static.
 */
#include "resources/modeltemplate/modeltemplate_resources.h"

#include <QtCore/qglobal.h>

static int registerModelTemplateResources()
{
    Q_INIT_RESOURCE(modeltemplate);
    return 1;
}

void initModelTemplateResources()
{
    static const int registered = registerModelTemplateResources();
    (void)registered;
}
