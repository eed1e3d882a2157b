#pragma once
// What an export run writes besides its targets: the solver's own files, the private folder of
// a conversion, the hidden files beside each target while it is written. While a run lasts
// they are noted in a file of the user's data folder; whatever a run left (the program ended
// in the middle of it) is removed at the next start, and at the end of every run.
#include <QString>
#include <QStringList>

namespace exportscratch {

// Notes a run: its targets (full paths) and the run's own files and folders.
void noteRun(const QStringList& targets, const QStringList& scratch);
// Removes what the noted run left: hidden files beside its targets, the solver's files, the
// private folders; then the note. Only names a run makes are removed, whatever the note says.
// The number of files and folders removed.
int sweep();
// The note's path (empty when the user's data folder cannot be had).
QString notePath();

}  // namespace exportscratch
