#pragma once
// The application object of these tests: started in a temporary home (welcome and guide
// switched off, a free hub port), its main window made and finished; shut down in order
// after the last test.
#include "app/shell/application/mainwindow.h"
#include "app/shell/application/vexoapplication.h"

namespace apptest {

VexoApplication* app();
MainWindow* window();
QString root();
// The status bar's text once the program had started, before any test ran.
QString statusAtStart();

}  // namespace apptest
