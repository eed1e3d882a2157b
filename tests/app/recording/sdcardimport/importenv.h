#pragma once
// The program of these tests: started in a temporary home with three body-size profiles, a
// long work directory, the fake import program in place of the real one and a scripted
// volume source; shut down after the test, with checks of what the shut-down must do.
#include <QString>
#include <QStringList>

class GuideWidget;
class MainWindow;
class VexoApplication;

namespace platform {
class ScriptedVolumeSource;
}

namespace importtest {

VexoApplication* app();
MainWindow* window();
GuideWidget* guide();
platform::ScriptedVolumeSource* volumes();
QString root();
QString workDirectory();
// The profile names in the manager's order.
QStringList profileNames();

// After the program shut down: the import program `pid` must have ended (and `log` must
// show it saw CLOSE), or it must have been ended by the channel.
// A later case closes an import left running; another is started for the shut-down when
// one was asked for (`importLeftForShutdown`).
void expectClosedAtShutdown(qint64 pid, const QString& log);
bool importLeftForShutdown();
void expectEndedAtExit(qint64 pid);

}  // namespace importtest
