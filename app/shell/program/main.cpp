// The capture program: start-up, the event loop and the ordered shut-down.
#include "app/shell/application/programrun.h"
#include "app/shell/application/vexoapplication.h"
#include "app/shell/debuglog.h"

int main(int argc, char** argv)
{
    VexoApplication app(argc, argv);
    app.installSignalHandlers();
    // the names that place the user's folders, as start-up sets them
    VexoApplication::setOrganizationName(QStringLiteral("Tavrel"));
    VexoApplication::setApplicationName(QStringLiteral("Vexo Sorbel"));
    DebugLog::install(DebugLog::defaultPath());
    return runProgram(app);
}
