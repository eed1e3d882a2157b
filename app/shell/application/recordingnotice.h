#pragma once
// What the user is told when a recording opens, from the solver's notes on it (one English
// line each), in the UI's language.
#include <QString>

struct RecordingNotice {
    // The take ended without its end record (a recording interrupted, a file cut short):
    // told as what it is, not as damage.
    bool unfinished = false;
    // Damage left out (refused records, bytes skipped), one translated line each.
    QString damage;
    // The text to show; empty when there is nothing to tell.
    QString text;
    // Whether the text warns of damage (otherwise it informs).
    bool warns() const { return !damage.isEmpty(); }
};

// `notes`: the solver's lines for the open recording; `frames`: the frames it holds.
RecordingNotice recordingNotice(const QString& notes, int frames);
