#pragma once
// Takes interrupted by the end of the program. While a take is recorded the solver library
// writes it into its own temporary folder; a note beside that file names where the take is
// meant to go. A note still there at the next start means the program ended during the
// take: the file is moved where it was meant to go and the note removed, only once the
// take is safe in its place.
#include <QString>
#include <vector>

namespace zucore::solver {

// Notes that the take the library writes into `solverFile` is meant for `intendedPath`;
// false when the note could not be written.
bool noteTake(const QString& solverFile, const QString& intendedPath);
// The take ended in order: its note goes.
void forgetTake(const QString& solverFile);

struct RecoveredTake {
    QString from;  // the library's file
    QString to;  // where it is now (empty when it could not be moved)
    QString intended;  // where it was meant to go
    QString error;  // why it stayed, when it did
};

// Moves every take with a note in `folder` to where it was meant to go, or beside it with a
// suffix ("_1", "_2" ...) when that name is taken; its side file (".xml") follows when the
// name changed. A take that cannot be moved stays where it is with its note.
std::vector<RecoveredTake> recoverTakes(const QString& folder);

}  // namespace zucore::solver
