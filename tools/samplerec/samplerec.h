#pragma once
// Sample recordings made the way the capture program makes them: scripted performers are
// calibrated (T, A and S poses) and then walk and turn while their sensor frames go through
// the solver layer's live road into the solver library's raw export. The library's wall
// clock is fixed and stepped per frame, so the same options always give the same bytes.
#include <QString>
#include <QStringList>

namespace samplerec {

struct Options {
    QString output;         // the ".raw" path; the parameter file goes beside it as ".xml"
    int actors = 1;         // 1-16
    QStringList names;      // actor names; missing ones keep the solver's "CharNN"
    int mode = 2;           // sensor combination mode (2: full body)
    double seconds = 20;    // recorded length
    int hz = 120;           // sample rate (two samples per frame)
    bool prop = false;  // every actor holds prop 0, handled as a joint of its BVH
};

struct Result {
    QString raw;
    QString xml;
    int instants = 0;       // frames pushed per actor while recording
    int samples = 0;        // sample steps the recording holds
};

// Checks the options; an empty text when they are usable, else what is wrong.
QString checkOptions(const Options& o);

// Makes the recording. Needs a QCoreApplication; starts the solver services, runs once per
// process. False with `error` filled when anything failed (no partial file is left).
bool makeRecording(const Options& o, Result* result, QString* error);

}  // namespace samplerec
