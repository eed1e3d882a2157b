// Writes SD-card recordings, single motion-data files and folder trees with a manifest
// ("manifest.json") of what a reader must make of them. The same options give the same bytes.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <cstdio>

#include "platform/process/filesizelimit.h"
#include "tools/sdcardgen/sdcardgen.h"

// One run can combine a recording, single files and trees; they are written in that order and
// share one manifest. The exit code is 0 on success and 1 on a failure reported here. With none of
// the three requested, the manifest is still written.
int main(int argc, char** argv)
{
    platform::ignoreFileSizeSignal();
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Writes SD-card recordings of a scripted performer."));
    parser.addHelpOption();
    const QCommandLineOption out({QStringLiteral("o"), QStringLiteral("output")},
        QStringLiteral("Folder to write into."), QStringLiteral("dir"), QStringLiteral("."));
    const QCommandLineOption recording(QStringLiteral("recording"),
        QStringLiteral("Write one recording folder of this name."), QStringLiteral("name"));
    const QCommandLineOption seconds(QStringLiteral("seconds"), QStringLiteral("Capture length of --recording."),
        QStringLiteral("s"), QStringLiteral("2"));
    const QCommandLineOption moved(QStringLiteral("moved-pose"),
        QStringLiteral("In --recording, the performer walks through this pose (T, A, S or steady) instead of holding "
                       "it; may be given more than once."),
        QStringLiteral("pose"));
    const QCommandLineOption variant(
        QStringLiteral("file"), QStringLiteral("Write a single file variant (or \"all\")."), QStringLiteral("name"));
    const QCommandLineOption tree(
        QStringLiteral("tree"), QStringLiteral("Write a folder tree (or \"all\")."), QStringLiteral("name"));
    const QCommandLineOption list(QStringLiteral("list"), QStringLiteral("List the variants and trees."));
    parser.addOptions({out, recording, seconds, moved, variant, tree, list});
    parser.process(app);

    // Listing ends the run before anything is written, whatever other options were given.
    if (parser.isSet(list)) {
        std::printf("files: %s\ntrees: %s\n", qPrintable(sdcardgen::fileVariants().join(QLatin1Char(' '))),
            qPrintable(sdcardgen::treeVariants().join(QLatin1Char(' '))));
        return 0;
    }
    const QString dir = parser.value(out);
    // Handed to each writer in turn and saved only at the end, so its file is written only after
    // every requested item succeeded.
    sdcardgen::Manifest manifest;
    bool ok = true;
    // The length and moved-pose options are read only inside this branch and have no effect
    // without a recording.
    if (parser.isSet(recording)) {
        sdcardgen::RecordingSpec rec;
        // Text that is not a number converts to 0, which the test for a positive length below
        // turns into a failure.
        rec.captureSeconds = parser.value(seconds).toDouble();
        rec.script = sdcardgen::Script::WalkTurn;
        const QStringList poses = {
            QStringLiteral("T"), QStringLiteral("A"), QStringLiteral("S"), QStringLiteral("steady")};
        for (const QString& pose : parser.values(moved)) {
            // The position in the list is the index of the flag to set: T is 0 and steady is 3.
            // The match is case-sensitive, so "t" is refused, and naming a pose twice changes
            // nothing.
            const int part = poses.indexOf(pose);
            if (part < 0) {
                std::fprintf(stderr, "sdcardgen: unknown pose %s (T, A, S or steady)\n", qPrintable(pose));
                // Leaves before any writer has run, so a mistyped pose puts nothing in the output
                // folder.
                return 1;
            }
            rec.movedPoses[part] = true;
        }
        // The length is tested first, so a bad one stops here without calling the writer.
        ok = ok && rec.captureSeconds > 0 &&
            sdcardgen::writeRecording(QDir(dir).filePath(parser.value(recording)), rec, &manifest);
    }
    if (parser.isSet(variant)) {
        // The word "all" expands to the full list; other text is passed on as a single name.
        const QStringList names = parser.value(variant) == QLatin1String("all") ? sdcardgen::fileVariants()
                                                                                : QStringList{parser.value(variant)};
        // The flag is tested before each call, so after the first failure, here or in the
        // recording, no further item is attempted.
        for (const QString& n : names)
            ok = ok && sdcardgen::writeFileVariant(dir, n, &manifest);
    }
    if (parser.isSet(tree)) {
        const QStringList names =
            parser.value(tree) == QLatin1String("all") ? sdcardgen::treeVariants() : QStringList{parser.value(tree)};
        for (const QString& n : names)
            ok = ok && sdcardgen::writeTree(dir, n, &manifest);
    }
    // Items finished before the failure stay on disk, but this run writes no manifest for them.
    if (!ok) {
        std::fprintf(stderr, "sdcardgen: writing below %s failed (unknown name or no room)\n", qPrintable(dir));
        return 1;
    }
    const QString manifestPath = QDir(dir).filePath(QStringLiteral("manifest.json"));
    if (!manifest.write(manifestPath)) {
        std::fprintf(stderr, "sdcardgen: cannot write %s\n", qPrintable(manifestPath));
        return 1;
    }
    // Standard output carries just the manifest's path, while errors go to standard error, so a
    // calling script can read the path directly.
    std::printf("%s\n", qPrintable(manifestPath));
    return 0;
}
