// The capture program: start-up, the event loop and the ordered shut-down.
#include "app/shell/application/programrun.h"
#include "app/shell/application/vexoapplication.h"

int main(int argc, char** argv)
{
    VexoApplication app(argc, argv);
    app.installSignalHandlers();
    return runProgram(app);
}
