#pragma once
// The probe's actor run: the player facade on a host widget, fed by a worker thread.
#include <QString>

class QWidget;

// Writes PNGs and actors.txt (one "name values..." line per measure) into out.
int runActorsProbe(QWidget& host, const QString& out, int actors, const QString& bvhPath);
