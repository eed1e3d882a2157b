#pragma once
// The whole-program test drive. VEXO_TEST_SCRIPT may name a file of tab-separated lines, each
// beginning with the program it is meant for ("vexo" or "harvester"):
//   <program> prompt message <text> <Yes|No|Ok|Cancel>
//   <program> prompt directory|open|save <caption> <path>
//   <program> action <fields...>
// Prompt lines answer the prompt layer's requests in order (the file is read again at each
// request, so lines may be added while the program runs); a request that does not match
// the next prompt line is written to the trace and answered Cancel or No. A text or caption
// "tr:<context>:<source>" matches that source as shown in the current language. Without the
// variable, or when it names anything but a regular file owned by this user, nothing here
// does anything.
#include <QList>
#include <QString>
#include <QStringList>

class QWidget;

namespace TestScript {

bool isActive();
// The fields after the program's name of its lines of one kind ("prompt", "action").
QList<QStringList> lines(const QString& program, const QString& kind);
// Installs the prompt answers of `program` for the rest of the process.
void installPrompts(const QString& program);
// Triggers the action lines of `program` ("<menu object name> <action text>") one every half
// second, reading the file again each time, so a test can add lines while the program runs.
void runMenuActions(QWidget* window, const QString& program);

}  // namespace TestScript
