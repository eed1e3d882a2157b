#pragma once
// What an export run makes besides its targets: the solver's own files, the private folder of
// a conversion, the hidden files beside each target while it is written. Each is noted, when
// the run is about to make it, in a file of the user's data folder ("ExportRun.json"); at the
// end of every run, and at the next start when the program ended in the middle of one, exactly
// the noted paths that still stand are removed (a folder only when it is empty by then), and
// nothing else.
#include <QString>

namespace exportscratch {

// Takes the notes of the runs from here on (the export's observer of the run's own files).
void install();
// A new run: the notes of the last one are dealt with first (sweep).
void beginRun();
// Removes what the noted run left, then the note. The note is read only when it is a regular
// file of at most noteLimit() bytes; a note of an earlier form (which named targets rather
// than the files made) is dropped without removing anything. The number of files and folders
// removed.
int sweep();
// The note's path (empty when the user's data folder cannot be had).
QString notePath();
qint64 noteLimit();

}  // namespace exportscratch
