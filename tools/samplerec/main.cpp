// Makes a sample recording (".raw" with its ".xml") of scripted performers walking and
// turning; the same options always give the same bytes.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdio>

#include "platform/process/filesizelimit.h"
#include "tools/samplerec/samplerec.h"

// Exits with 0 when both files are made, 1 when the recording fails and 2 when one of the four
// numbers does not parse. Ranges are not tested here: makeRecording() runs checkOptions() first,
// so an actor count of 17 parses, passes this function and comes back as an error text with exit
// code 1.
int main(int argc, char** argv) {
    platform::ignoreFileSizeSignal();
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Tavrel"));
    QCoreApplication::setApplicationName(QStringLiteral("samplerec"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Makes a sample recording through the solver layer."));
    parser.addHelpOption();
    const QCommandLineOption output({QStringLiteral("o"), QStringLiteral("output")},
                                    QStringLiteral("The \".raw\" file to write (the \".xml\" goes beside it)."),
                                    QStringLiteral("path"), QStringLiteral("Sample_202601010000.raw"));
    const QCommandLineOption actors({QStringLiteral("a"), QStringLiteral("actors")}, QStringLiteral("Actor count (1-16)."),
                                    QStringLiteral("count"), QStringLiteral("1"));
    const QCommandLineOption names({QStringLiteral("n"), QStringLiteral("names")},
                                   QStringLiteral("Comma-separated actor names."), QStringLiteral("names"));
    const QCommandLineOption mode({QStringLiteral("m"), QStringLiteral("mode")},
                                  QStringLiteral("Sensor combination mode (2: full body)."), QStringLiteral("mode"),
                                  QStringLiteral("2"));
    const QCommandLineOption seconds({QStringLiteral("s"), QStringLiteral("seconds")},
                                     QStringLiteral("Recorded length in seconds."), QStringLiteral("seconds"),
                                     QStringLiteral("20"));
    const QCommandLineOption hz({QStringLiteral("f"), QStringLiteral("frequency")},
                                QStringLiteral("Sample rate in Hz (two samples per frame)."), QStringLiteral("hz"),
                                QStringLiteral("120"));
    const QCommandLineOption prop(
        QStringLiteral("prop"), QStringLiteral("Every actor holds prop 0, written as a joint of its BVH."));
    parser.addOptions({output, actors, names, mode, seconds, hz, prop});
    // Prints the help text or an unknown option's message and ends the process itself, so the code
    // below only runs with options that parsed.
    parser.process(app);

    samplerec::Options o;
    // One flag for each number, in the order they are read below. They are needed because a failed
    // conversion gives 0, and a mode of 0 is within the accepted range: "-m full" would otherwise
    // run as mode 0.
    bool ok[4] = {false, false, false, false};
    o.output = parser.value(output);
    o.actors = parser.value(actors).toInt(&ok[0]);
    o.mode = parser.value(mode).toInt(&ok[1]);
    o.seconds = parser.value(seconds).toDouble(&ok[2]);
    o.hz = parser.value(hz).toInt(&ok[3]);
    o.prop = parser.isSet(prop);
    // Empty parts are kept, so a name's position is its actor's index: "Ann,,Bo" names the first
    // and third actors and leaves the second with the solver's own name.
    if (parser.isSet(names)) o.names = parser.value(names).split(QLatin1Char(','));
    if (!(ok[0] && ok[1] && ok[2] && ok[3])) {
        std::fprintf(stderr, "samplerec: the actor count, mode, length and frequency must be numbers\n");
        return 2;
    }
    samplerec::Result r;
    QString error;
    if (!samplerec::makeRecording(o, &r, &error)) {
        std::fprintf(stderr, "samplerec: %s\n", qPrintable(error));
        return 1;
    }
    // The count is one actor's frames, each holding two samples: the default 20 s at 120 Hz gives
    // 1200.
    std::printf("%s\n%s\n%d frames per actor\n", qPrintable(r.raw), qPrintable(r.xml), r.instants);
    return 0;
}
