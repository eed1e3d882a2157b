/*
 * Registers one compiled-in Qt resource collection once per process, by way of a function-local
 * static.
 */
#include "resources/workspace/workspace_resources.h"

#include <QtCore/qglobal.h>

static int registerWorkspaceResources()
{
    Q_INIT_RESOURCE(workspacepictures);
    return 1;
}

void initWorkspaceResources()
{
    static const int registered = registerWorkspaceResources();
    (void)registered;
}
