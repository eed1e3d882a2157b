// The capture program: start-up, the event loop and the ordered shut-down.
#include "app/shell/application/programrun.h"
#include "app/shell/application/vexoapplication.h"
#include "app/shell/debuglog.h"
#include "platform/process/filesizelimit.h"

#include <cstdio>
#include <cstring>

namespace {

// Answered before Qt starts, so it needs no display.
bool askedForHelp(int argc, char** argv)
{
    // Only whole arguments match, and the search ends at "--": "-platform x -h" prints the help,
    // "-- -h" does not.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0)
            break;
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
            return true;
    }
    return false;
}

void printHelp()
{
    // The text is printf's format string with no arguments after it, so a percent sign added here
    // would have to be written twice.
    std::printf("usage: VexoSorbel [RECORDING.raw] [Qt options]\n"
                "The capture program Vexo Sorbel: finds hubs, solves, shows, records, plays back, exports\n"
                "and streams motion. One copy runs per user: starting it again brings the running window\n"
                "forward, and with a recording it makes the running copy open that recording.\n"
                "  RECORDING.raw      a recording to open\n"
                "  -<option>          the expert-mode option named by the setting\n"
                "                     \"Settings/Advanced/expertModeOption\" (see docs/user-guide.md)\n"
                "  --help, -h         prints this text\n"
                "Qt's own options (-platform, -display, ...) apply. Environment:\n"
                "  VEXO_EXTRA_SERIAL_PORTS=P1:P2  more serial ports to offer (e.g. hubsim's pseudo-terminal)\n"
                "  VEXO_DEBUG_STDERR=1            every debug message on stderr too\n"
                "  VEXO_TRACE_FILE=PATH           appends one line per start-up and shut-down step\n"
                "  VEXO_TEST_SCRIPT=PATH          answers dialogs and drives menus (whole-program tests)\n"
                "  VEXO_INSTANCE_FOLDER=PATH      the single-instance socket's folder in place of\n"
                "                                 /tmp/vexo-sorbel-<uid> (whole-program tests)\n"
                "Settings: ~/.config/Tavrel/Vexo.conf; log: ~/.local/share/Tavrel/Vexo Sorbel/Logs/debug.log\n");
}

}  // namespace

int main(int argc, char** argv)
{
    // Called ahead of all else, so it has run before the help or the log writes anything.
    platform::ignoreFileSizeSignal();
    // Leaves before VexoApplication exists, so no application object is built and no log is
    // installed just to print the help.
    if (askedForHelp(argc, argv)) {
        printHelp();
        return 0;
    }
    // Lives on main's stack, so it outlasts runProgram and is destroyed after the exit code is
    // known.
    VexoApplication app(argc, argv);
    app.installSignalHandlers();
    // the names that place the user's folders, as start-up sets them
    VexoApplication::setOrganizationName(QStringLiteral("Tavrel"));
    VexoApplication::setApplicationName(QStringLiteral("Vexo Sorbel"));
    // defaultPath is asked only after both names are set, since the log's folder is built from
    // them, and the log is in place before runProgram starts.
    DebugLog::install(DebugLog::defaultPath());
    return runProgram(app);
}
