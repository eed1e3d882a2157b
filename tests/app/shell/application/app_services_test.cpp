// The application object's services: update check, command line, opening recordings with
// their questions, theme, settings reset, file-open events and calibration entry points.
#include "tests/app/shell/application/app_test_env.h"

#include "app/shell/application/vexoapplication_impl.h"
#include "app/shell/feedback/hintsearchingsensors.h"
#include "app/shell/feedback/ytguimanager.h"
#include "app/shell/feedback/ytstatusbar.h"
#include "app/shell/shellcontext.h"
#include "app/shell/ytsettings.h"
#include "tests/external/kvlib/kv_test_util.h"
#include "tests/support/prompts/promptresponder.h"
#include "zucore/comm/equipmentsmanager.h"
#include "zucore/comm/firmwarekey.h"
#include "zucore/solver/binding/outputsettingsbase.h"
#include "zucore/solver/outputsettings.h"
#include "common/folders/ytfoldermanager.h"
#include "platform/folders/standardfolders.h"
#include "zucore/solver/actorsmanager.h"
#include "zucore/solver/actorsolver.h"
#include "zucore/solver/playcontroller.h"
#include "zusdk/zuapplication.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFileOpenEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <utility>

using apptest::app;

namespace {

// A short recording written by the solver library itself.
QString writeRecording(const QString& folder, const QString& name)
{
    // The clock is set before the avatar and the export exist, so every take written here starts
    // from the same fixed time whatever the machine's clock says.
    KVTestSetWallClock(1767225600000000LL);
    // A negative handle means no avatar was made. The empty string returned then, and also when
    // the export gives no file name, is what callers test before they use the path.
    const int avatar = KVCreateAvatar();
    if (avatar < 0) return QString();
    for (const kvt::Bind& b : kvt::fullBody()) KVBindSensor(avatar, b.bone, b.sensor);
    // The export has to start before any data is pushed, since the frames below are what it is to
    // record. The library picks the file name; an empty one means nothing is being recorded and
    // the loop is skipped.
    const std::string recorded = KVExportRawData();
    // Each of the 20 rounds sends one frame for every bound sensor in a single push. The round
    // number goes into the frame, so the sensors of one round share it.
    for (int k = 0; k < 20 && !recorded.empty(); ++k) {
        std::vector<uint8_t> buf;
        for (const kvt::Bind& b : kvt::fullBody()) {
            // A frame carries two samples. Both get the same orientation and the same acceleration
            // of 1.0 on the third axis, so the take shows a body at rest.
            kvt::WireSample s[2];
            s[0].q = s[1].q = kvt::sensorFor(b.bone, kvt::Qd{});
            s[0].acc[2] = s[1].acc[2] = 1.0;
            uint8_t f[37];
            kvt::packFrame(f, static_cast<uint8_t>(k), b.sensor, s);
            // Frames are packed end to end, 37 bytes each, so the pushed buffer is 37 times the
            // number of bindings long.
            buf.insert(buf.end(), f, f + 37);
        }
        KVPushDataForAvatar(avatar, buf.data(), static_cast<int>(buf.size()));
    }
    // The export ends before the avatar goes and before the file is moved, so that the recording
    // is complete when it gets its final name. Both calls also run when nothing was recorded,
    // which leaves no avatar behind for the next test.
    KVStopExportRawData();
    KVRemoveAvatar(avatar);
    if (recorded.empty()) return QString();
    const QString target = QDir(folder).filePath(name);
    QFile::rename(QString::fromLocal8Bit(recorded.c_str()), target);
    return target;
}

// Takes from this thread the superuser's right to write where the mode bits forbid it, so
// that a folder of mode 0555 cannot be written here, as for any other user. The program
// opens recordings and keeps their settings on this thread. Not needed without root.
class NoWriteOverride
{
public:
    // Three outcomes: without root there is nothing to take away and ok() is true at once; with
    // root and a successful capset both flags are true; if either system call fails ok() stays
    // false and the caller must fail or skip, because a read-only folder would still accept
    // writes.
    NoWriteOverride()
    {
        if (::geteuid() != 0) {
            ok_ = true;
            return;
        }
        // A pid of 0 in the header names the calling thread. Version 3 of the interface splits
        // each capability set over two 32-bit words, hence the arrays of two.
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        if (::syscall(SYS_capget, &header, saved_) != 0)
            return;
        __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
        // The capability number picks the word and the bit: CAP_DAC_OVERRIDE is 1, so word 0 loses
        // bit 1, the mask 0x2. Only the effective set is lowered; the right stays in the permitted
        // set, and that is what allows the destructor to raise it again.
        lowered[CAP_DAC_OVERRIDE / 32].effective &= ~(1u << (CAP_DAC_OVERRIDE % 32));
        ok_ = dropped_ = ::syscall(SYS_capset, &header, lowered) == 0;
    }
    // Puts back the sets read by the constructor, and only if it really lowered them. It must run
    // on the same thread, as the raw system call changes the calling thread alone; a local object
    // in a block ensures this.
    ~NoWriteOverride()
    {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        if (dropped_)
            ::syscall(SYS_capset, &header, saved_);
    }
    bool ok() const { return ok_; }

private:
    __user_cap_data_struct saved_[2]{};
    bool ok_ = false;
    bool dropped_ = false;
};

// Runs the event loop until every expected prompt has come up or the time is over, and returns
// whether none is left. It is needed where a message is raised from the event loop after the
// tested call has returned. Each round handles events for at most about 20 ms before the
// conditions are looked at again.
bool waitForPrompts(PromptResponder& prompts, int ms = 20000)
{
    QElapsedTimer t;
    t.start();
    while (prompts.pending() > 0 && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return prompts.pending() == 0;
}

// One comparison: newer is the answer expected when current is the running version and stored the
// one kept in the settings.
struct VersionCase
{
    const char* current;
    const char* stored;
    bool newer;
};

TEST(AppServices, UpdateCheckComparesPartByPart)
{
    const VersionCase cases[] = {
        {"1.2.3", "", true},       {"1.2.3", "1.2.3", false}, {"1.5", "2.0", false},
        {"2.0", "1.5", true},      {"1.2.3", "1.2.3.4", false}, {"1.2.3.4", "1.2.3", true},
        {"1.10", "1.9", true},     {"1.2", "1.2.0", false},
    };
    for (const VersionCase& c : cases)
        EXPECT_EQ(VexoApplication::isNewerVersion(c.current, c.stored), c.newer) << c.current << " vs " << c.stored;
}

// Goes through three states of the stored version: none, so 1.2.3 is written; 2.0, which a start
// of 1.5 must leave alone so that running an older program does not lower it; and 2.0 again, which
// 2.0.1 replaces because of its extra part.
TEST(AppServices, UpdateCheckRecordsOnlyNewerVersions)
{
    YTSettings s;
    s.remove(SettingsKey::VersionSorbel);
    app()->updateCheck("1.2.3");
    EXPECT_EQ(s.stringValue(SettingsKey::VersionSorbel), "1.2.3");
    s.setValue(SettingsKey::VersionSorbel, "2.0");
    app()->updateCheck("1.5");
    EXPECT_EQ(s.stringValue(SettingsKey::VersionSorbel), "2.0");
    app()->updateCheck("2.0.1");
    EXPECT_EQ(s.stringValue(SettingsKey::VersionSorbel), "2.0.1");
}

TEST(AppServices, UpdateCheckCopiesTheShippedFoldersAndCreatesNothingInThem)
{
    QTemporaryDir shipped;
    // The shipped folder is pointed at an empty temporary one, so whatever turns up in it was
    // created by the update check itself.
    platform::setStandardFolder(platform::ShippedDataFolder, shipped.path());
    YTSettings s;
    // Without a stored version 1.2.3 counts as newer, so the check does its full work instead of
    // stopping at the comparison.
    s.remove(SettingsKey::VersionSorbel);
    app()->updateCheck("1.2.3");
    // Hidden entries are listed as well, so that a dot file left behind would be noticed too.
    EXPECT_TRUE(QDir(shipped.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty())
        << QDir(shipped.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).join(' ').toStdString();

    // What is installed is copied to the user, and the shipped folders stay as they were.
    const QString samples = shipped.path() + "/Tavrel/Vexo Sorbel/motionfiles";
    ASSERT_TRUE(QDir().mkpath(samples));
    // An empty file is enough, as the test looks only at where the name arrives.
    QFile sample(samples + "/Shipped.raw");
    ASSERT_TRUE(sample.open(QIODevice::WriteOnly));
    sample.close();
    s.remove(SettingsKey::VersionSorbel);
    app()->updateCheck("1.2.4");
    // The redirection ends before the checks, so a failing one cannot leave later tests with a
    // shipped folder that is about to be deleted.
    platform::setStandardFolder(platform::ShippedDataFolder, QString());
    // The folder changes its name on the way: motionfiles below the shipped folder becomes Motion
    // Files below the user's documents.
    EXPECT_TRUE(QFileInfo::exists(YTFolderManager::documentsFolder() + "/Motion Files/Shipped.raw"));
    EXPECT_EQ(QDir(shipped.path() + "/Tavrel/Vexo Sorbel").entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
        QStringList{"motionfiles"});
    // The exact list shows both that the sample was copied and not moved, and that nothing was
    // added beside it.
    EXPECT_EQ(QDir(samples).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"Shipped.raw"});
    // The documents folder outlives this test, so the copied sample is taken out again.
    QFile::remove(YTFolderManager::documentsFolder() + "/Motion Files/Shipped.raw");
}

// A Motion Files folder that cannot be written: the sample does not arrive, neither in part
// nor its parameter file alone, and the user is told once, with the folder and the reason.
TEST(AppServices, UpdateCheckTellsOnceWhenTheSampleCannotBeCopied)
{
    QTemporaryDir shipped;
    platform::setStandardFolder(platform::ShippedDataFolder, shipped.path());
    const QString samples = shipped.path() + "/Tavrel/Vexo Sorbel/motionfiles";
    ASSERT_TRUE(QDir().mkpath(samples));
    // Two files that belong together, a recording of 64 KiB and its small parameter file. With two
    // copies able to fail, the test can tell one message for the whole from one message per file.
    for (const auto& f :
        {std::make_pair("Sample_202601010000.raw", 64 * 1024), std::make_pair("Sample_202601010000.xml", 61)}) {
        QFile sample(samples + "/" + f.first);
        ASSERT_TRUE(sample.open(QIODevice::WriteOnly));
        sample.write(QByteArray(f.second, 's'));
    }
    // The folder must exist before its mode is changed. It may already hold files of other tests,
    // so its listing is kept as the measure for the end instead of expecting it to be empty.
    const QString motionFiles =
        YTFolderManager::makeFolderPath(YTFolderManager::documentsFolder(), {QStringLiteral("Motion Files")});
    ASSERT_FALSE(motionFiles.isEmpty());
    const QStringList before = QDir(motionFiles).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    // Mode 0555 still allows listing and entering the folder but no new entries, so a copy into it
    // fails with EACCES.
    ASSERT_EQ(::chmod(QFile::encodeName(motionFiles).constData(), 0555), 0);
    {
        // Root would write into the folder in spite of its mode. The block limits this to the
        // update check, and the right is back before the mode is restored.
        NoWriteOverride asUser;
        ASSERT_TRUE(asUser.ok());
        YTSettings s;
        s.remove(SettingsKey::VersionSorbel);
        PromptResponder prompts;
        // The reason is built from strerror as well, so the expected text follows the wording of
        // the system the test runs on. Both places are filled by one arg call, which keeps a
        // percent sign in the folder name from being taken as a place for the reason.
        prompts.expectMessage(QStringLiteral("The files shipped with the program could not be copied into %1: %2.")
                                  .arg(motionFiles, QString::fromLocal8Bit(std::strerror(EACCES))),
            QMessageBox::Ok);
        app()->updateCheck("1.2.5");
        EXPECT_TRUE(waitForPrompts(prompts));
        // Nothing more is told.
        QCoreApplication::processEvents();
        // The events still queued have been handled by now, so a second message for the second
        // file would be counted here.
        EXPECT_EQ(prompts.shown().size(), 1);
        prompts.verify();
    }
    ::chmod(QFile::encodeName(motionFiles).constData(), 0755);
    platform::setStandardFolder(platform::ShippedDataFolder, QString());
    // An equal listing, hidden entries included, rules out a partly written recording, a temporary
    // file and a lone parameter file.
    EXPECT_EQ(QDir(motionFiles).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
}

// A file named on the command line, wherever it stands among the arguments, is the launch
// path when it can be opened as a recording; otherwise the start tells its path and why.
TEST(AppServices, ANamedFileThatCannotBeOpenedIsToldWithItsPathAndReason)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The file stays empty, so it can be accepted only for its name ending; the content is not
    // judged when the arguments are read.
    const QString take = dir.filePath("WALK.raw");
    QFile f(take);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    QFile notes(dir.filePath("notes.txt"));
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("not a take");
    notes.close();
    // An option may stand before the file, so the parser has to pass over it and go on looking. On
    // its own it names no file and nothing is told.
    const QString expert = QStringLiteral("-3E5B1C07-92D4-4F60-A1B8-7C3D90E2F654");
    const QString missing = dir.filePath("missing.raw");
    // launch is the path expected in the launch record and told the text for the user. At most one
    // of them is filled: a file is either taken or explained.
    struct Case {
        QStringList args;
        QString launch;
        QString told;
    };
    const QString told = QStringLiteral("The file %1 named on the command line is not opened: %2.");
    const Case cases[] = {
        {{"VexoSorbel", take}, take, QString()},
        {{"VexoSorbel", expert, take}, take, QString()},
        {{"VexoSorbel", missing}, QString(), told.arg(missing, "it does not exist")},
        {{"VexoSorbel", expert, missing}, QString(), told.arg(missing, "it does not exist")},
        {{"VexoSorbel", "--", missing}, QString(), told.arg(missing, "it does not exist")},
        {{"VexoSorbel", dir.path()}, QString(), told.arg(dir.path(), "it is not a file")},
        {{"VexoSorbel", notes.fileName()}, QString(),
            told.arg(notes.fileName(),
                "it is not a recording (its name does not end in \".raw\" and it does not begin as one)")},
        {{"VexoSorbel", expert}, QString(), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        // All rows go through the same application object, so each parse must also clear what the
        // one before left. The third row, for example, expects no launch path right after the
        // second has set one.
        app()->parseArguments(c.args);
        EXPECT_EQ(app()->launchRecord()->launchPath, c.launch);
        EXPECT_EQ(app()->unopenedLaunchText(), c.told);
    }
}

// The name ending is matched without regard to case, as the upper-case WALK.RAW shows. The expert
// option works with one leading dash or with two, and a parse that holds the option but no file
// empties the launch path set before.
TEST(AppServices, CommandLineTakesAnExistingRawFileAndTheExpertOption)
{
    QTemporaryDir dir;
    const QString walk = dir.filePath("WALK.RAW");
    QFile f(walk);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    const QString dash = dir.filePath("-x.raw");
    app()->parseArguments({"VexoSorbel", walk});
    EXPECT_EQ(app()->launchRecord()->launchPath, walk);
    EXPECT_FALSE(app()->expertMode());
    app()->parseArguments({"VexoSorbel", "-3E5B1C07-92D4-4F60-A1B8-7C3D90E2F654"});
    EXPECT_TRUE(app()->launchRecord()->launchPath.isEmpty());
    EXPECT_TRUE(app()->expertMode());
    app()->parseArguments({"VexoSorbel", "--3E5B1C07-92D4-4F60-A1B8-7C3D90E2F654"});
    EXPECT_TRUE(app()->expertMode());
    app()->parseArguments({"VexoSorbel", dir.filePath("missing.raw")});
    EXPECT_TRUE(app()->launchRecord()->launchPath.isEmpty());
    // A recording by its first bytes whatever its name (the open then says why it refuses
    // it); another file of another name is no launch path.
    for (const char* name : {"take", "take.bin"}) {
        QFile other(dir.filePath(name));
        ASSERT_TRUE(other.open(QIODevice::WriteOnly));
        other.write(QByteArray("KVRW") + QByteArray(12, '\0'));
        other.close();
        app()->parseArguments({"VexoSorbel", other.fileName()});
        EXPECT_EQ(app()->launchRecord()->launchPath, other.fileName());
    }
    QFile text(dir.filePath("notes.txt"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    // Three of the four opening letters are not enough: a file shorter than the mark must be
    // turned down and not matched on the part it has.
    text.write("KVR");
    text.close();
    app()->parseArguments({"VexoSorbel", text.fileName()});
    EXPECT_TRUE(app()->launchRecord()->launchPath.isEmpty());
    (void)dash;
}

namespace keybytes {
// Global because a Qt message handler is a plain function pointer and cannot carry state. Every
// message ends in a newline here, so counting newlines counts messages.
QString gCaptured;
void capture(QtMsgType, const QMessageLogContext&, const QString& msg)
{
    gCaptured += msg + QLatin1Char('\n');
}
}  // namespace keybytes

// Runs the setting through three states: absent, well formed and malformed. The setting and the
// bytes in the device layer both outlast the test, so both are put back at the end.
TEST(AppServices, FirmwareKeyBytesGoToTheDeviceLayer)
{
    using namespace zucore::comm;
    YTSettings s;
    s.remove(SettingsKey::FirmwareKeyBytes);
    // The default is written down twice, as text for the settings and as bytes in the device
    // layer. This check keeps the two from drifting apart.
    EXPECT_EQ(std::string(SettingsDefault::FirmwareKeyBytes), firmwareKeyFillText(defaultFirmwareKeyFill()));
    EXPECT_TRUE(VexoApplication::applyFirmwareKeySetting(s));
    EXPECT_EQ(firmwareKeyFill(), defaultFirmwareKeyFill());

    s.setValue(SettingsKey::FirmwareKeyBytes, "00112233");
    EXPECT_TRUE(VexoApplication::applyFirmwareKeySetting(s));
    // Two hexadecimal digits make one byte, so eight digits fill the four bytes in the order they
    // are written.
    EXPECT_EQ(firmwareKeyFill(), (FirmwareKeyFill{0x00, 0x11, 0x22, 0x33}));

    keybytes::gCaptured.clear();
    // The handler is replaced only around the one call and put back before the checks, so that
    // other output neither lands in the capture nor gets lost.
    const QtMessageHandler previous = qInstallMessageHandler(&keybytes::capture);
    // Six digits give only three bytes, so the value is refused although each digit is valid. The
    // bytes set a moment ago must not survive either: the device layer goes back to its default.
    s.setValue(SettingsKey::FirmwareKeyBytes, "C0FFEE");
    const bool applied = VexoApplication::applyFirmwareKeySetting(s);
    qInstallMessageHandler(previous);
    EXPECT_FALSE(applied);
    EXPECT_EQ(firmwareKeyFill(), defaultFirmwareKeyFill()) << "a malformed value keeps the built-in bytes";
    // The refusal is logged exactly once, and the next check makes sure the message does not quote
    // the rejected value, in upper or lower case.
    EXPECT_EQ(keybytes::gCaptured.count(QLatin1Char('\n')), 1);
    EXPECT_FALSE(keybytes::gCaptured.contains("C0FFEE", Qt::CaseInsensitive));

    s.remove(SettingsKey::FirmwareKeyBytes);
    setFirmwareKeyFill(defaultFirmwareKeyFill());
}

TEST(AppServices, OpenFileAsksAndRefuses)
{
    // With no path given OpenFile asks for one itself. The dialog is answered without a file, so
    // the result is empty and no message follows.
    PromptResponder prompts;
    prompts.expectOpenFile("Vexo Sorbel: Open Raw File", QString());
    EXPECT_TRUE(app()->OpenFile(QString()).isEmpty());
    // Asserted, not just expected, because first() on an empty list is not allowed.
    ASSERT_EQ(prompts.shown().size(), 1);
    EXPECT_EQ(prompts.shown().first().filter, "RAW Files (*.raw)");
    // Expectations are set before the call, since the box comes up while OpenFile is still running
    // and has to be answered there.
    prompts.expectMessage("This file does not exist.", QMessageBox::Ok);
    EXPECT_TRUE(app()->OpenFile(apptest::root() + "/nowhere.raw").isEmpty());
    prompts.verify();
}

TEST(AppServices, ARecordingNamedOtherwiseIsRefusedSayingWhy)
{
    QTemporaryDir dir;
    const QString take = writeRecording(dir.path(), "take.raw");
    ASSERT_FALSE(take.isEmpty());
    // The content stays a valid recording and only the name changes. The advice appends the ending
    // and does not replace it, so take.rec becomes take.rec.raw.
    const QString renamed = dir.filePath("take.rec");
    ASSERT_TRUE(QFile::rename(take, renamed));
    PromptResponder prompts;
    prompts.expectMessage(QStringLiteral("%1 is a recording, but only recordings whose name ends in \".raw\" are "
                                         "opened. Rename it to take.rec.raw and open it again.")
                              .arg(renamed),
        QMessageBox::Ok);
    EXPECT_TRUE(app()->OpenFile(renamed).isEmpty());
    prompts.verify();
    // The refusal comes before anything is loaded: the play controller still has no file.
    EXPECT_TRUE(zucore::solver::PlayController::instance().filePath().empty());
}

// A recording in a folder the user cannot write, and one among the samples installed with the
// program: each opens without a word; a changed setting that cannot be kept is told when it
// would be written, naming the folder, which stays as it was.
TEST(AppServices, ARecordingInAFolderItCannotWriteOpensAndAnUnkeptChangeNamesTheFolder)
{
    // readOnly chooses how the folder refuses changes: by its mode bits, or by lying below the
    // shipped data folder. The text has one place, for the folder.
    struct Case {
        const char* what;
        bool readOnly;
        const char* text;
    };
    const Case cases[] = {
        {"read-only folder", true,
            "The changed settings of take.raw could not be kept: its folder %1 cannot be written."},
        {"installed samples", false,
            "The changed settings of take.raw are not kept: its folder %1 holds the samples installed with the "
            "program."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir root;
        QString folder = root.path();
        // This folder could be written as far as its mode goes. Only its position below the
        // shipped data folder makes it off limits, which shows that the program looks at the place
        // and does not just try to write.
        if (!c.readOnly) {
            platform::setStandardFolder(platform::ShippedDataFolder, root.path());
            folder = root.path() + "/Tavrel/Vexo Sorbel/motionfiles";
            ASSERT_TRUE(QDir().mkpath(folder));
        }
        const QString take = writeRecording(folder, "take.raw");
        ASSERT_FALSE(take.isEmpty());
        // Listed after the recording is in place and before the folder is closed, since the take
        // itself has to be written first.
        const QStringList before = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        if (c.readOnly) {
            // Reading and entering remain allowed, so the take can be found and opened, while no
            // file can be created beside it.
            ASSERT_TRUE(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        }
        {
            NoWriteOverride noOverride;
            // Skipping leaves the test at once, so the permissions and the shipped folder are put
            // back here first. The temporary folder could otherwise not be emptied and the next
            // tests would start with the wrong shipped folder.
            if (!noOverride.ok()) {
                QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
                platform::setStandardFolder(platform::ShippedDataFolder, QString());
                GTEST_SKIP() << "the superuser's write override cannot be taken away here";
            }
            if (c.readOnly) {
                // Opening for writing would create the file, so a failure proves the folder is
                // closed and the case tests what it claims to.
                QFile probe(QDir(folder).filePath("probe"));
                ASSERT_FALSE(probe.open(QIODevice::WriteOnly)) << "the folder can still be written";
            }
            PromptResponder prompts;
            // No message is expected at this point, so the verify that follows holds the opening
            // itself to being silent.
            EXPECT_EQ(app()->OpenFile(take), take);
            prompts.verify();
            zucore::solver::ActorsManager& actors = zucore::solver::ActorsManager::instance();
            ASSERT_GT(actors.actorCount(), 0);
            zucore::solver::Actor* actor = actors.actorAt(0);
            zucore::solver::ActorSolver& solver = zucore::solver::ActorSolver::instance();
            // The filter is set to the opposite of its present state, which makes a real change
            // whatever the take started with. Setting a fixed value might change nothing, and then
            // there would be nothing to keep and no message.
            solver.enableSmoothFilter(!solver.isSmoothFilterEnabled(actor), actor);
            prompts.expectMessage(QString::fromUtf8(c.text).arg(folder), QMessageBox::Ok);
            // Closing is the moment the changed settings would be written, so the message is
            // expected only from here on. It may come through the event loop, hence the wait.
            zucore::solver::PlayController::instance().closeFile(zucore::solver::PlayController::CloseToLive);
            EXPECT_TRUE(waitForPrompts(prompts));
            prompts.verify();
        }
        // Write permission comes back before the temporary folder is removed at the end of the
        // round.
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        platform::setStandardFolder(platform::ShippedDataFolder, QString());
        // The same entries as before mean that no settings file was created, in either case.
        EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
    }
}

TEST(AppServices, OpenFileRefusesASideFileThatIsNoFile)
{
    QTemporaryDir dir;
    const QString take = writeRecording(dir.path(), "take.raw");
    ASSERT_FALSE(take.isEmpty());
    const QString side = dir.filePath("take.xml");
    // Both kinds exist under the side file's name without being regular files. The pipe matters
    // most: opening a FIFO for reading waits until someone writes to it, so the type has to be
    // checked before the open or the program would hang.
    for (const char* kind : {"folder", "pipe"}) {
        SCOPED_TRACE(kind);
        if (QByteArray(kind) == "folder")
            ASSERT_TRUE(QDir().mkdir(side));
        else
            ASSERT_EQ(::mkfifo(QFile::encodeName(side).constData(), 0600), 0);
        PromptResponder prompts;
        prompts.expectMessage(QStringLiteral("The recording keeps its edits in %1, but that is not a file. Rename or "
                                             "remove it, then open the recording again.")
                                  .arg(side),
            QMessageBox::Ok);
        EXPECT_TRUE(app()->OpenFile(take).isEmpty());
        prompts.verify();
        // A folder and a pipe are removed by different calls. The name must be free again before
        // the next round creates the other kind.
        QFileInfo(side).isDir() ? QDir().rmdir(side) : QFile::remove(side);
    }
}

TEST(AppServices, OpenFileOpensOnceAndLeavesTheFolderUnchanged)
{
    QTemporaryDir dir;
    const QString take = writeRecording(dir.path(), "take.raw");
    ASSERT_FALSE(take.isEmpty());
    const QStringList before = QDir(dir.path()).entryList(QDir::Files);
    PromptResponder prompts;
    EXPECT_EQ(app()->OpenFile(take), take);
    // Opening alone writes no settings file next to the take; the number and names of the files
    // stay the same.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), before);
    prompts.expectMessage("This file has already been opened.", QMessageBox::Ok);
    EXPECT_TRUE(app()->OpenFile(take).isEmpty());
    prompts.expectMessage("This file has already been opened.", QMessageBox::Ok);
    // The SDK entry refuses in the same way and with the same message, but reports it as false
    // instead of an empty path.
    EXPECT_FALSE(app()->sdk()->openFile(take));
    prompts.verify();
    // The controller is shared by all tests, so the take is closed here and the next test begins
    // without an open file.
    zucore::solver::PlayController::instance().closeFile(zucore::solver::PlayController::CloseToLive);
}

TEST(AppServices, OpenFileTellsWhatTheRecordingLacks)
{
    QTemporaryDir dir;
    // A recording of nobody: it opens, and the user learns that there is nothing to play.
    KVTestSetWallClock(1767225600000000LL);
    // An export started with no avatar and stopped at once gives a well-formed recording without
    // actors.
    const std::string empty = KVExportRawData();
    ASSERT_FALSE(empty.empty());
    KVStopExportRawData();
    const QString nobody = dir.filePath("nobody.raw");
    ASSERT_TRUE(QFile::rename(QString::fromLocal8Bit(empty.c_str()), nobody));
    PromptResponder prompts;
    prompts.expectMessage("This recording holds no actor: there is nothing to play.", QMessageBox::Ok);
    // The message is a notice and not a refusal: the path is returned as for any take that opens.
    EXPECT_EQ(app()->OpenFile(nobody), nobody);
    prompts.verify();
    zucore::solver::PlayController::instance().closeFile(zucore::solver::PlayController::CloseToLive);

    // A take whose solver state holds a next instant of -1 (its checksum made anew): the
    // state is refused, the take opens and the user is told which record was left out.
    const QString take = writeRecording(dir.path(), "take.raw");
    ASSERT_FALSE(take.isEmpty());
    QFile file(take);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    // The record begins with the letters STAT, followed by a length of four bytes at offset 4 and
    // the payload at offset 8. indexOf gives -1 if the letters are not found, which the assertion
    // stops before any offset is used.
    const int stat = bytes.indexOf("STAT");
    ASSERT_GT(stat, 0);
    quint32 len = 0;
    std::memcpy(&len, bytes.constData() + stat + 4, 4);
    const int payload = stat + 8;
    const qint64 next = -1;
    // The field begins 4 + 1 + 8 = 13 bytes into the payload and is eight bytes long. memcpy is
    // used since such an offset need not be aligned for a 64-bit access.
    std::memcpy(bytes.data() + payload + 4 + 1 + 8, &next, 8);
    // The length includes the checksum in the last four bytes, so it covers len - 4 bytes and is
    // stored right behind them. Without the new checksum the record would be refused as damaged
    // and the range check would not be reached.
    const quint32 crc = static_cast<quint32>(
        crc32(0L, reinterpret_cast<const Bytef*>(bytes.constData() + payload), static_cast<uInt>(len - 4)));
    std::memcpy(bytes.data() + payload + len - 4, &crc, 4);
    // Reading left the position at the end of the file. From the start, the changed bytes replace
    // the old ones exactly, as their number is the same.
    file.seek(0);
    file.write(bytes);
    file.close();
    prompts.expectMessage("Parts of this recording are damaged and were left out; the rest of the take is open.\n"
                          "Actor (no name): the solver state record was refused (sequence number out of range).",
        QMessageBox::Ok);
    // Losing one record does not stop the opening: the path is returned and the controller holds
    // the take.
    EXPECT_EQ(app()->OpenFile(take), take);
    prompts.verify();
    EXPECT_EQ(QString::fromStdString(zucore::solver::PlayController::instance().filePath()), take);
    zucore::solver::PlayController::instance().closeFile(zucore::solver::PlayController::CloseToLive);
}

// A take whose end record gave way to a long damaged stretch (every byte 0xFD) is looked
// through under the busy overlay, which offers Cancel: pressed, the opening ends, the take is
// not opened and the recording open before stays open. The next opening runs as before.
TEST(AppServices, CancelOnTheBusyOpenGivesTheOpeningUp)
{
    QTemporaryDir dir;
    // This take serves twice: its bytes are the beginning of the damaged file, and it is the
    // recording that is open when the cancelled opening starts.
    const QString good = writeRecording(dir.path(), "good.raw");
    ASSERT_FALSE(good.isEmpty());
    QFile source(good);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QByteArray bytes = source.readAll();
    source.close();
    // Searched from the back so that the same four bytes occurring earlier in the data are not
    // mistaken for the end record.
    const int end = bytes.lastIndexOf("END ");
    ASSERT_GT(end, 0);
    const QString damaged = dir.filePath("damaged.raw");
    {
        QFile out(damaged);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        ASSERT_EQ(out.write(bytes.left(end)), end);
        // 256 blocks of 1 MiB add 256 MiB behind the valid part, enough to keep the opening busy
        // until the overlay has appeared. The block around the file closes it, so all of it is
        // written before it is opened.
        const QByteArray block(1 << 20, char(0xFD));
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(out.write(block), block.size());
    }
    zucore::solver::PlayController& pc = zucore::solver::PlayController::instance();
    ASSERT_EQ(app()->OpenFile(good), good);

    YTGuiManager* gui = shellContext().guiManager;
    ASSERT_NE(gui, nullptr);
    bool offered = false;
    // OpenFile does not return until the opening has ended, so the button has to be pressed from
    // inside. A timer of 0 ms fires on every pass of the event loop that runs during the opening
    // and looks whether the overlay is ready.
    QTimer press;
    QObject::connect(&press, &QTimer::timeout, [&] {
        HintSearchingSensors* hint = gui->searchingHint();
        if (offered || !hint || !hint->isCancelOffered() || !hint->isVisible())
            return;
        // Set before the click, because the click may handle further events and the timer must not
        // press a second time.
        offered = true;
        hint->cancelButton()->click();
    });
    press.start(0);
    EXPECT_TRUE(app()->OpenFile(damaged).isEmpty());
    press.stop();
    // Checked separately, since a take refused for another reason would also give an empty path.
    EXPECT_TRUE(offered) << "no Cancel was offered while the take was looked through";
    // Giving up must undo the busy state completely: the overlay is gone, the window takes input
    // again and the earlier take is still the open one.
    EXPECT_FALSE(gui->isSearchingHintShown());
    EXPECT_TRUE(apptest::window()->isEnabled());
    EXPECT_EQ(QString::fromStdString(pc.filePath()), good);

    pc.closeFile(zucore::solver::PlayController::CloseToLive);
    const QString again = writeRecording(dir.path(), "again.raw");
    ASSERT_FALSE(again.isEmpty());
    // A new take opens normally, which shows that the cancel request does not carry over into the
    // next opening.
    EXPECT_EQ(app()->OpenFile(again), again);
    EXPECT_EQ(QString::fromStdString(pc.filePath()), again);
    pc.closeFile(zucore::solver::PlayController::CloseToLive);
}

TEST(AppServices, ThemeTwoClearsTheStyleSheet)
{
    // Theme 0 comes first so that there is a style sheet to clear; otherwise the check after theme
    // 2 could pass on one that had been empty all along. It is also set again at the end for the
    // tests that follow.
    app()->setTheme(0);
    EXPECT_FALSE(app()->styleSheet().isEmpty());
    app()->setTheme(2);
    EXPECT_TRUE(app()->styleSheet().isEmpty());
    app()->setTheme(0);
}

struct ResetCounter : ZUApplication::IDelegate
{
    void OnSettingsReset() override { ++resets; }
    // Counts instead of only noting the call, so that a reset announced twice is caught.
    int resets = 0;
};

TEST(AppServices, ResetSettingsClearsTheGroupAndNotifiesOnce)
{
    YTSettings s;
    s.setValue(SettingsKey::Freq, 4);
    // A key of another group, which the reset must leave alone.
    s.setValue("UILayout3/keep", 1);
    KVTestEnableTrace(1);
    // The trace so far is thrown away, so the next one holds only what applySolverSettings calls.
    // That in turn is taken before the reset, so the calls seen later come from the reset itself.
    KVTestTakeTrace();
    app()->applySolverSettings();
    EXPECT_NE(std::string(KVTestTakeTrace()).find("KVSetDataOutputFrequencyRatio"), std::string::npos);
    ResetCounter counter;
    // The delegate is registered by its address and lives on the stack, so it is removed right
    // after the reset and before any check.
    app()->sdk()->addDelegate(&counter);
    app()->resetSettings();
    app()->sdk()->removeDelegate(&counter);
    const std::string calls = KVTestTakeTrace();
    KVTestEnableTrace(0);
    EXPECT_FALSE(s.contains(SettingsKey::Freq));
    EXPECT_TRUE(s.contains("UILayout3/keep"));
    // Clearing the stored value is not enough: the reset also sends the setting to the solver
    // again, which would otherwise go on with the old ratio.
    EXPECT_NE(calls.find("KVSetDataOutputFrequencyRatio"), std::string::npos) << calls;
    EXPECT_EQ(counter.resets, 1);
}

TEST(AppServices, FileOpenEventsBeforeStartAreRememberedAndOthersConsumed)
{
    // The launch record is shared, and its started flag decides whether an event is remembered.
    // The path is cleared so that one left by an earlier test cannot pass for a result.
    app()->launchRecord()->started = false;
    app()->launchRecord()->launchPath.clear();
    QFileOpenEvent bvh(QStringLiteral("/tmp/walk.bvh"));
    // True means the event was handled even though the file is of no use, so it is not passed on.
    EXPECT_TRUE(app()->notify(app(), &bvh));
    EXPECT_TRUE(app()->launchRecord()->launchPath.isEmpty());
    // The test creates no such file: the ending is enough for the path to be remembered.
    QFileOpenEvent raw(QStringLiteral("/tmp/WALK.RAW"));
    EXPECT_TRUE(app()->notify(app(), &raw));
    EXPECT_EQ(app()->launchRecord()->launchPath, "/tmp/WALK.RAW");
    // The desktop knows a recording by its first bytes: it reaches the open, which says why
    // it refuses a recording of another name.
    QTemporaryDir dir;
    QFile take(dir.filePath("take"));
    ASSERT_TRUE(take.open(QIODevice::WriteOnly));
    take.write(QByteArray("KVRW") + QByteArray(12, '\0'));
    take.close();
    QFileOpenEvent bytes(take.fileName());
    EXPECT_TRUE(app()->notify(app(), &bytes));
    // A later event replaces the path remembered before, so the last file asked for is the one
    // kept.
    EXPECT_EQ(app()->launchRecord()->launchPath, take.fileName());
}

// Both ways in are tried, the application's own call and the SDK's with a null actor. Each has to
// give its own message, and neither may fail on the missing actor.
TEST(AppServices, CalibrateAllWithoutDeviceActorsSaysSo)
{
    PromptResponder prompts;
    prompts.expectMessage("There is no device detected.", QMessageBox::Ok);
    app()->calibrateAllActors();
    prompts.expectMessage("There is no device detected.", QMessageBox::Ok);
    app()->sdk()->calibrate(nullptr);
    prompts.verify();
}

}  // namespace


namespace {

// One run of the program: the code found at start, then the codes reported later in order, with
// the boxes the user should see. welcome says whether the welcome dialog is shown at start.
struct HostCodeCase
{
    const char* label;
    bool welcome;
    bool wifi;
    int startCode;
    QList<int> later;
    QStringList boxes;  // in the order shown
};

TEST(AppServices, HostAddressCodesAtStartAndLater)
{
    const QString noAddress = "There's no available net address! Please check your network settings.";
    const QString bindFailed = "Net address bind failed! Maybe another software used the same port.";
    // No network address is never a box: it is said once in the bar.
    const HostCodeCase cases[] = {
        {"welcome shown: nothing at start, the first later code swallowed", true, true, 4, {4, 4}, {bindFailed}},
        {"welcome shown: a first later 0 is swallowed too", true, true, 4, {0, 4}, {bindFailed}},
        {"welcome off: every later code shows", false, true, 4, {4, 4}, {bindFailed, bindFailed}},
        {"no address: no box at start or later", false, true, 3, {3, 3}, {}},
        {"no address with the welcome shown: said at start all the same", true, true, 3, {3}, {}},
        {"wifi off: nothing ever shows", false, false, 3, {3, 4}, {}},
    };
    VexoApplication::Impl* observer = app()->deviceObserver();
    ASSERT_NE(observer, nullptr);
    for (const HostCodeCase& c : cases) {
        SCOPED_TRACE(c.label);
        YTSettings s;
        s.setValue(SettingsKey::EnableWifi, c.wifi);
        PromptResponder prompts;
        for (const QString& box : c.boxes) prompts.expectMessage(box, QMessageBox::Ok);
        // Each row starts from the state of a fresh start. Without this a notice already given in
        // an earlier row would silence the later ones, as noAddressSaid would still be set.
        observer->pendingFirst = true;  // as the device managers start
        observer->startCode = -1;
        observer->noAddressSaid = false;
        const QString waiting = QStringLiteral(
            "No network address: network hubs are found once this computer has one. Serial hubs work as usual.");
        // The program's own start may have said it already (a machine without an address).
        const int saidBefore = shellContext().statusBar ? shellContext().statusBar->htmlLog().count(waiting) : 0;
        observer->applyStartCode(c.startCode, c.welcome);
        // Whatever the start code is, applying it opens no box; the boxes of a row come from the
        // later codes alone.
        EXPECT_TRUE(prompts.shown().isEmpty()) << "nothing at start";
        if (c.wifi && c.startCode == 3) {
            // In the bar and its log as the start finds no address, welcome dialog or not.
            ASSERT_NE(shellContext().statusBar, nullptr);
            EXPECT_EQ(shellContext().statusBar->htmlLog().count(waiting) - saidBefore, 1)
                << shellContext().statusBar->htmlLog().toStdString();
            // The bar puts the kind of message in front of the text. The count in the log looks
            // for the bare text and so does not depend on it.
            EXPECT_EQ(shellContext().statusBar->currentText(), "Warning: " + waiting);
        }
        for (int code : c.later) observer->onError(code);
        prompts.verify();
        for (const PromptRequest& shown : prompts.shown())
            EXPECT_NE(shown.text, noAddress);
        if (c.wifi && c.startCode == 3) {
            // Said once in the bar, for the two codes.
            ASSERT_NE(shellContext().statusBar, nullptr);
            // The increase is still one although start and later codes together reported the
            // missing address two or three times.
            EXPECT_EQ(shellContext().statusBar->htmlLog().count(waiting) - saidBefore, 1)
                << shellContext().statusBar->htmlLog().toStdString();
        }
        if (c.boxes.contains(bindFailed)) {
            // The bar names the port after the box has gone.
            ASSERT_NE(shellContext().statusBar, nullptr);
            // The port is read from the equipment manager and not written down here, so the check
            // holds for whatever port is set.
            const QString port = QString::number(zucore::comm::EquipmentsManager::instance()->hostAddress().port());
            EXPECT_TRUE(shellContext().statusBar->currentText().contains(":" + port))
                << shellContext().statusBar->currentText().toStdString();
            EXPECT_EQ(shellContext().statusBar->currentType(), 2);
        }
        EXPECT_EQ(prompts.shown().size(), c.boxes.size());
        s.remove(SettingsKey::EnableWifi);
    }
    // The observer belongs to the running application, so it is left with no first code awaited
    // and no start code.
    observer->pendingFirst = false;
    observer->startCode = -1;
}

}  // namespace
