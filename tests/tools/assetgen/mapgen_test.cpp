// Sensor-map drawings: the model-template manifest through the asset tool.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>

namespace mapgentest {

// The outcome of one run of the tool. The exit code stays -1 unless the process finished, so a run
// that never started or took too long does not look like a success. The files are keyed by their
// path relative to the output folder.
struct ToolRun
{
    int exitCode = -1;
    QString stderrText;
    QMap<QString, QByteArray> files;
};

// Runs "assetgen build", waits for it and reads back what lies under the output folder. The files
// are gathered whatever the exit code, so a caller that needs a good run has to check the code
// itself.
ToolRun runTool(const QString& manifest, const QString& srcDir, const QString& outDir)
{
    QProcess p;
    p.setProgram(QStringLiteral(VS_BINARY_DIR "/bin/assetgen"));
    p.setArguments({"build", manifest, srcDir, outDir});
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Leak reports would otherwise change the exit code and add to the error text, and the tests
    // look at both.
    env.insert("ASAN_OPTIONS", "detect_leaks=0");
    // The offscreen platform lets the tool draw on a machine without a display.
    env.insert("QT_QPA_PLATFORM", "offscreen");
    p.setProcessEnvironment(env);
    p.start();
    ToolRun run;
    // Waits up to five minutes. After a timeout the default result is returned, and the QProcess
    // destructor kills a process still running.
    if (!p.waitForFinished(300000))
        return run;
    run.exitCode = p.exitCode();
    run.stderrText = QString::fromLocal8Bit(p.readAllStandardError());
    // Relative keys make runs into different folders comparable, and the map sorts them, so the
    // order in which the folder is walked does not matter.
    QDirIterator it(outDir, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        if (f.open(QIODevice::ReadOnly))
            run.files.insert(QDir(outDir).relativeFilePath(path), f.readAll());
    }
    return run;
}

const char* const kSourceDir = VS_SOURCE_DIR "/resources/modeltemplate/src";
const char* const kManifest = VS_SOURCE_DIR "/resources/modeltemplate/manifest.txt";

TEST(MapGen, TwoRunsGiveByteIdenticalFiles)
{
    QTemporaryDir a, b;
    ASSERT_TRUE(a.isValid() && b.isValid());
    const ToolRun first = runTool(kManifest, kSourceDir, a.path());
    const ToolRun second = runTool(kManifest, kSourceDir, b.path());
    // Both exit codes are checked first, so two runs that failed alike cannot pass as identical.
    ASSERT_EQ(first.exitCode, 0) << first.stderrText.toStdString();
    ASSERT_EQ(second.exitCode, 0) << second.stderrText.toStdString();
    EXPECT_EQ(first.files.size(), 19);  // nine pictures, ten templates
    EXPECT_EQ(first.files.keys(), second.files.keys());
    for (auto it = first.files.begin(); it != first.files.end(); ++it)
        EXPECT_TRUE(second.files.value(it.key()) == it.value()) << it.key().toStdString();
}

// One picture with one marker group, its template, and a marker written by the case.
class BrokenSource : public ::testing::Test
{
protected:
    // Writes the picture source and the manifest into the fixture's folder and runs the tool on
    // them. A second call in the same test overwrites both inputs but uses the same "out" folder,
    // which is not emptied here.
    ToolRun runWith(const QByteArray& markers, const QByteArray& extraTemplateGroups = QByteArray())
    {
        // The EXPECT form is needed because the ASSERT macros return without a value and so do not
        // compile in a function that returns one.
        EXPECT_TRUE(dir_.isValid());
        QDir(dir_.path()).mkpath("src");
        QFile svg(dir_.filePath("src/body.svg"));
        EXPECT_TRUE(svg.open(QIODevice::WriteOnly));
        // The view box equals the picture size, so marker coordinates are also pixels of the 100 x
        // 80 picture.
        svg.write("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"80\" viewBox=\"0 0 100 80\">\n"
                  "<rect x=\"0\" y=\"0\" width=\"100\" height=\"80\" fill=\"#333\"/>\n"
                  "<g id=\"m\" class=\"markers\">\n" +
                  markers + "</g>\n</svg>\n");
        svg.close();
        QFile manifest(dir_.filePath("manifest.txt"));
        EXPECT_TRUE(manifest.open(QIODevice::WriteOnly));
        // The extra text follows the group name directly, so ",nothere" turns the group list into
        // "m,nothere".
        manifest.write("picture body.png body.svg 100 80 en\ntemplate body.xml body.png m" + extraTemplateGroups +
                       " en\n");
        manifest.close();
        return runTool(dir_.filePath("manifest.txt"), dir_.filePath("src"), dir_.filePath("out"));
    }
    // Each test gets its own fixture object and with it a fresh folder, removed when the test
    // ends.
    QTemporaryDir dir_;
};

// A circle becomes its bounding box: cx 20, cy 30, r 5 gives x 15, y 25 and a side of 10, and cx
// 50, cy 40, r 2.5 gives 47.5, 37.5 and 5. The first marker has no data-level0 and gets the colour
// 70 77 85; the second brings its own. The whole text is compared, so order and indentation count
// too.
TEST_F(BrokenSource, GoodMarkerWritesTheTemplate)
{
    const ToolRun run = runWith("<circle cx=\"20\" cy=\"30\" r=\"5\" data-bone=\"3\" data-class=\"BoneNode\"/>\n"
                            "<circle cx=\"50\" cy=\"40\" r=\"2.5\" data-bone=\"-1\" data-class=\"SingleLegacyBoneNode\" "
                            "data-level0=\"189 189 195\"/>\n");
    ASSERT_EQ(run.exitCode, 0) << run.stderrText.toStdString();
    EXPECT_EQ(QString::fromLatin1(run.files.value("body.xml")),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<model version=\"1.0\">\n"
              " <background>://resource/modeltemplate/body.png</background>\n"
              " <nodes>\n"
              "  <node classname=\"BoneNode\" x=\"15\" y=\"25\" width=\"10\" height=\"10\">\n"
              "   <id>3</id>\n"
              "   <level0Color>70 77 85</level0Color>\n"
              "   <level1Color>255 0 0</level1Color>\n"
              "   <level2Color>230 230 0</level2Color>\n"
              "   <level3Color>0 255 0</level3Color>\n"
              "  </node>\n"
              "  <node classname=\"SingleLegacyBoneNode\" x=\"47.5\" y=\"37.5\" width=\"5\" height=\"5\">\n"
              "   <id>-1</id>\n"
              "   <level0Color>189 189 195</level0Color>\n"
              "   <level1Color>255 0 0</level1Color>\n"
              "   <level2Color>230 230 0</level2Color>\n"
              "   <level3Color>0 255 0</level3Color>\n"
              "  </node>\n"
              " </nodes>\n"
              "</model>\n");
    EXPECT_TRUE(run.files.contains("body.png"));
}

// Each case must fail, and for its own reason. For the picture bounds the whole circle counts, not
// just its centre: cx 97 with r 5 reaches 102 in a width of 100, and cy 3 with r 5 reaches -2.
TEST_F(BrokenSource, EachFaultFailsWithAMessageThatNamesIt)
{
    const struct
    {
        const char* markers;
        const char* message;
    } cases[] = {
        {"<circle cx=\"20\" cy=\"30\" r=\"5\" data-class=\"BoneNode\"/>\n", "marker without a bone id"},
        {"<circle cx=\"20\" cy=\"30\" r=\"5\" data-bone=\"4\" data-class=\"BoneNode\"/>\n"
         "<circle cx=\"40\" cy=\"30\" r=\"5\" data-bone=\"4\" data-class=\"BoneNode\"/>\n",
         "duplicate marker id 4"},
        {"<circle cx=\"97\" cy=\"30\" r=\"5\" data-bone=\"7\" data-class=\"BoneNode\"/>\n",
         "marker 7 lies outside the picture"},
        {"<circle cx=\"20\" cy=\"3\" r=\"5\" data-bone=\"8\" data-class=\"BoneNode\"/>\n",
         "marker 8 lies outside the picture"},
        {"<circle cx=\"20\" cy=\"30\" r=\"5\" data-bone=\"9\" data-class=\"BoneNode\" transform=\"scale(2)\"/>\n",
         "no transform"},
        {"<rect x=\"1\" y=\"1\" width=\"5\" height=\"5\"/>\n", "only plain circles"},
        {"<circle cx=\"20\" cy=\"30\" r=\"5\" data-bone=\"2\" data-class=\"Bone\"/>\n", "marker 2 has no class"},
    };
    for (const auto& c : cases) {
        const ToolRun run = runWith(c.markers);
        EXPECT_NE(run.exitCode, 0) << c.markers;
        EXPECT_TRUE(run.stderrText.contains(c.message)) << run.stderrText.toStdString();
        // The message must also name the source file, so that the fault can be found among many
        // pictures.
        EXPECT_TRUE(run.stderrText.contains("body.svg")) << run.stderrText.toStdString();
    }
    // Group "m" exists but holds no markers; the error expected here is the one about the second
    // group.
    const ToolRun missingGroup = runWith("", ",nothere");
    EXPECT_NE(missingGroup.exitCode, 0);
    EXPECT_TRUE(missingGroup.stderrText.contains("no marker group \"nothere\""));
}

}  // namespace mapgentest
