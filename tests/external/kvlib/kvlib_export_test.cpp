// File exports (BVH and calculation), contact status and edits, their side file, the
// recalculation of a recording and the contact and prop data callbacks.
#include <assimp/Importer.hpp>
#include <assimp/scene.h>

#include <sstream>

#include "kv_motion.h"

using namespace kvt;

namespace kvexp {

// A file that cannot be opened gives an empty string, which readExport turns into a result without
// fields or frames.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A newline at the end of the text adds no empty last line, and empty text gives no lines.
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string l;
    while (std::getline(in, l)) out.push_back(l);
    return out;
}

// Each token gives one value, so the size of the result is the number of columns. A token that is
// no number counts as 0: "1.5 x 2" becomes 1.5, 0, 2.
std::vector<float> parseFloats(const std::string& line) {
    std::vector<float> v;
    std::istringstream in(line);
    std::string tok;
    while (in >> tok) v.push_back(std::strtof(tok.c_str(), nullptr));
    return v;
}

// An exported file: its header fields ("Key: value" lines before the data) and data lines.
struct ExportedFile {
    // Holds each line up to and including "Frame Time:", in file order, so tests can address
    // hierarchy lines by their distance from one another.
    std::vector<std::string> head;
    // Values keep the blank after the colon, hence comparisons such as " Char00". A key that
    // occurs twice keeps its last value.
    std::map<std::string, std::string> fields;
    std::vector<std::vector<float>> frames;
};

// Reads in two states: header lines until "Frame Time:" has been stored, then one row of floats
// per line that is not blank.
ExportedFile readExport(const std::string& path) {
    ExportedFile f;
    bool data = false;
    for (const std::string& l : splitLines(slurp(path))) {
        if (data) {
            if (l.find_first_not_of(" \t\r") != std::string::npos) f.frames.push_back(parseFloats(l));
            continue;
        }
        f.head.push_back(l);
        const size_t colon = l.find(':');
        // Lines with a tab belong to the indented hierarchy and are not taken as fields.
        if (colon != std::string::npos && l.find('\t') == std::string::npos)
            f.fields[l.substr(0, colon)] = l.substr(colon + 1);
        if (l.rfind("Frame Time:", 0) == 0) data = true;
    }
    return f;
}

// A missing key gives -1, which no expected count matches; the blank in front of the number is
// skipped by std::stoi.
int intField(const ExportedFile& f, const std::string& key) {
    auto it = f.fields.find(key);
    return it == f.fields.end() ? -1 : std::stoi(it->second);
}

// Contact-data records as delivered.
struct ContactDataLog {
    std::mutex m;
    std::vector<std::pair<int, KVContactRecord>> records;
    std::set<std::thread::id> threads;
    static void on(void* user, int avatar, const KVContactRecord* r) {
        auto* l = static_cast<ContactDataLog*>(user);
        std::lock_guard<std::mutex> lk(l->m);
        // Stores a copy of the record, so the log does not rely on the pointer after the callback
        // has returned.
        l->records.push_back({avatar, *r});
        // Noted so that a test can prove the delivery did not happen on its own thread.
        l->threads.insert(std::this_thread::get_id());
    }
};

struct PropDataLog {
    std::mutex m;
    std::vector<std::pair<int, KVPropData>> records;
    std::set<std::thread::id> threads;
    static void on(void* user, int avatar, const void* r) {
        auto* l = static_cast<PropDataLog*>(user);
        std::lock_guard<std::mutex> lk(l->m);
        l->records.push_back({avatar, *static_cast<const KVPropData*>(r)});
        l->threads.insert(std::this_thread::get_id());
    }
};

}  // namespace kvexp

using namespace kvexp;

class KvExport : public KvFixture {
protected:
    void SetUp() override {
        KvFixture::SetUp();
        dir = tempDir();
        // Both folders lie under the test's own directory, so removing that directory at the end
        // clears the library's files too.
        KVSetDataFolders(dir.c_str(), dir.c_str());
        KVRegisterBvhDataBoardcastHandle(&FrameSink::onFrame, &bvh);
        KVRegisterCalculatedDataBoardcastHandle(&FrameSink::onFrame, &calc);
        KVRegisterRawDataPlayingProgressHandle(&PlayLog::onProgress, &log);
    }
    void TearDown() override {
        // The callbacks hold pointers to members of this fixture, so they are taken out before
        // those members are destroyed.
        KVRegisterRawDataPlayingProgressHandle(nullptr, nullptr);
        KVRegisterBvhDataBoardcastHandle(nullptr, nullptr);
        KVRegisterCalculatedDataBoardcastHandle(nullptr, nullptr);
        KVRegisterContactDataCallback(nullptr, nullptr);
        KVRegisterPropDataCallbackHandle(nullptr, nullptr);
        KvFixture::TearDown();
        std::string cmd = "rm -rf " + dir;
        (void)std::system(cmd.c_str());
    }
    // A one-avatar recording of `instants` instants (two frames each), moved to dir/name.
    std::string recordTake(int instants, const std::string& name = "take.raw") {
        const int a = makeFullBody();
        KVSetAvatarName(a, "Char00");
        // The export starts before the first instant is pushed, so the take holds all of them: 80
        // instants make 160 frames.
        const std::string tmp = KVExportRawData();
        EXPECT_FALSE(tmp.empty());
        pushInstants(a, 0, instants);
        KVStopExportRawData();
        KVRemoveAvatar(a);
        const std::string path = dir + "/" + name;
        EXPECT_EQ(std::rename(tmp.c_str(), path.c_str()), 0);
        return path;
    }
    void open(const std::string& path) {
        // A failure here leaves only this helper; the calling test continues.
        ASSERT_EQ(KVOpenRawDataFile(path.c_str()), 1);
        KVPreCalculateRawFile(1);
    }
    // Plays the whole recording at top speed; the BVH frames delivered, in order.
    std::vector<std::vector<uint8_t>> playAll() {
        {
            std::lock_guard<std::mutex> lk(bvh.m);
            bvh.frames.clear();
        }
        {
            // Old progress entries must go, since the wait below looks in this log for the last
            // frame and could otherwise be met by an earlier play.
            std::lock_guard<std::mutex> lk(log.m);
            log.frames.clear();
        }
        const int total = KVRawDataPlayGetTotalFrames();
        KVRawDataPlaySetPlayingPosition(0);
        {
            std::lock_guard<std::mutex> lk(bvh.m);
            bvh.frames.clear();  // the paused seek's own frame
        }
        KVRawDataPlaySetSpeed(FLT_MAX);
        KVRawDataPlayStart();
        // Playback runs apart from the caller, so the frames are copied only once the last index,
        // total - 1, has been reached.
        waitPaused(log, total - 1);
        std::lock_guard<std::mutex> lk(bvh.m);
        return bvh.frames;
    }
    int status(int frame, int contact, int avatar = 0) {
        // -7 is no status the tests expect, so a call that reports success without writing the
        // value is noticed.
        int s = -7;
        EXPECT_EQ(KVGetContactStatus(avatar, frame, contact, &s), 1) << frame;
        return s;
    }
    std::string dir;
    FrameSink bvh, calc;
    PlayLog log;
};

TEST_F(KvExport, BvhFileHoldsTheBroadcastFrames) {
    struct Case {
        int displacement, ratio;
    };
    // The second case halves the output rate and turns displacement on; each expected count below
    // is divided by the ratio.
    for (const Case c : {Case{0, 1}, Case{1, 2}}) {
        SCOPED_TRACE(c.ratio);
        KVSetBvhDataFormat(c.displacement, 1);
        // The broadcast frames then carry six values in front that the file leaves out, which is
        // why the comparison below is shifted by six.
        KVSetBvhDataWithReference(1);  // never in the file
        KVSetDataOutputFrequencyRatio(c.ratio);
        KVEnableBvhDataBoardcast(1);
        const int a = makeFullBody();
        KVSetAvatarName(a, "Char00");
        // Pushed before the export starts, so these frames reach the broadcast but must not reach
        // the file.
        pushInstants(a, 0, 10);
        const std::string path = KVExportBvhData(a);
        ASSERT_EQ(path.rfind(dir + "/tmp/", 0), 0u) << path;
        EXPECT_EQ(KVExportBvhData(a), path);  // already running: the same file
        // Marks where the broadcast stands when the export begins; the frames from here on are
        // matched with the rows of the file.
        const size_t first = bvh.size();
        pushInstants(a, 10, 40);
        KVStopExportBvhData(a);
        pushInstants(a, 50, 5);  // after the stop: not in the file

        const ExportedFile f = readExport(path);
        std::vector<std::vector<uint8_t>> sent;
        {
            std::lock_guard<std::mutex> lk(bvh.m);
            // Drops the frames pushed after the stop: five instants of two frames are 10 at ratio
            // 1 and 5 at ratio 2.
            sent.assign(bvh.frames.begin() + static_cast<long>(first), bvh.frames.end() - 5 * 2 / c.ratio);
        }
        ASSERT_EQ(f.frames.size(), 80u / c.ratio);
        EXPECT_EQ(intField(f, "Frames"), static_cast<int>(f.frames.size()));
        // One row lasts 1/120 s at ratio 1 and 2/120 s, about 0.016667, at ratio 2.
        EXPECT_NEAR(std::stod(f.fields.at("Frame Time")), c.ratio / 120.0, 1e-7);
        ASSERT_EQ(sent.size(), f.frames.size());
        for (size_t k = 0; k < sent.size(); ++k) {
            const std::vector<float> v = values(sent[k]);
            ASSERT_EQ(f.frames[k].size() + 6, v.size()) << k;
            // The file holds decimal text, so the tolerance grows with the value: 1e-5 up to 1,
            // and 0.0015 for a value of 150.
            for (size_t i = 0; i < f.frames[k].size(); ++i)
                ASSERT_NEAR(f.frames[k][i], v[i + 6], 1e-5 * std::max(1.0f, std::fabs(v[i + 6]))) << k << " " << i;
        }
        // an independent reader: 59 joints, one key per frame line
        Assimp::Importer importer;
        // The importer owns the scene, so it has to outlive the checks on it.
        const aiScene* scene = importer.ReadFile(path, 0);
        ASSERT_NE(scene, nullptr) << importer.GetErrorString();
        ASSERT_EQ(scene->mNumAnimations, 1u);
        EXPECT_EQ(scene->mAnimations[0]->mNumChannels, 59u);
        EXPECT_EQ(scene->mAnimations[0]->mChannels[0]->mNumRotationKeys, f.frames.size());
        // the hand block of the hierarchy
        size_t fore = 0;
        while (fore < f.head.size() && f.head[fore].find("RightForeArm") == std::string::npos) ++fore;
        // Guards the fixed offsets below; it also fails when the joint was not found, because fore
        // then equals the size.
        ASSERT_LT(fore + 117, f.head.size());
        // Gives the first word of the line n lines below the joint, without its indentation.
        auto keyword = [&](size_t n) {
            const std::string& l = f.head[fore + n];
            return l.substr(l.find_first_not_of('\t'), l.find(' ', l.find_first_not_of('\t')) - l.find_first_not_of('\t'));
        };
        for (size_t n : {2, 6, 10, 14, 18, 22, 45, 69, 93, 117}) EXPECT_EQ(keyword(n), "OFFSET") << n;
        for (size_t n : {3, 7, 11}) EXPECT_EQ(keyword(n), "CHANNELS") << n;
        KVRemoveAvatar(a);
    }
    KVSetDataOutputFrequencyRatio(1);
    KVSetBvhDataWithReference(0);
}

TEST_F(KvExport, CalculationFileHoldsTheCalculationFrames) {
    KVSetCalculatedQuaternionDataType(1);
    KVSetCalculatedAccelerationDataType(1);
    KVEnableCalculationDataBoardcast(0);  // the file does not need the broadcast
    const int a = makeFullBody();
    KVSetAvatarName(a, "Char00");
    const std::string path = KVExportCalculationData(a);
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.substr(path.size() - 5), ".calc");
    // 20 instants give 40 rows that only the file receives; the 10 that follow give 20 rows that
    // both the file and the broadcast receive.
    pushInstants(a, 0, 20);
    KVEnableCalculationDataBoardcast(1);
    pushInstants(a, 20, 10);
    KVStopExportCalculationData(a);

    const ExportedFile f = readExport(path);
    ASSERT_GE(f.head.size(), 2u);
    EXPECT_EQ(f.head[0], "CALCULATION 1");
    EXPECT_EQ(f.fields.at("Avatar"), " Char00");
    EXPECT_EQ(f.fields.at("Types"), " quaternion 1 acceleration 1 gyro 0");
    EXPECT_EQ(intField(f, "Joints"), 59);
    // 59 joints of 16 values make 944, and two further values stand after the 21st joint.
    EXPECT_EQ(intField(f, "Values"), 946);
    ASSERT_EQ(f.frames.size(), 60u);
    EXPECT_EQ(intField(f, "Frames"), 60);
    for (const auto& fr : f.frames) ASSERT_EQ(fr.size(), 946u);
    // the broadcast frames of the last 20 steps, value for value
    std::lock_guard<std::mutex> lk(calc.m);
    ASSERT_EQ(calc.frames.size(), 20u);
    for (size_t k = 0; k < 20; ++k) {
        const std::vector<float> v = values(calc.frames[k]);
        // Compared exactly, unlike the BVH rows: the text must keep enough digits to give back the
        // same float.
        EXPECT_EQ(f.frames[40 + k], v) << k;
        // 21 joints of 16 values end at index 336, and the step index is the second value after
        // them. Row 40 must hold 40.
        EXPECT_EQ(f.frames[40 + k][336 + 1], 40.0f + k);  // step index after the 21st joint
    }
}

// Long exports of two actors at once: every row of four files, in order, none lost at the stop.
TEST_F(KvExport, LongExportsOfTwoActorsKeepEveryRowInOrder) {
    KVEnableBvhDataBoardcast(1);
    KVEnableCalculationDataBoardcast(1);
    const int a0 = makeFullBody(), a1 = makeFullBody();
    const std::string b0 = KVExportBvhData(a0), c0 = KVExportCalculationData(a0);
    const std::string b1 = KVExportBvhData(a1), c1 = KVExportCalculationData(a1);
    // The pushes alternate between the actors, so the rows of all four files are produced
    // interleaved and a row written to the wrong file would show up.
    for (int n = 0; n < 301; ++n) {  // 602 frames: several blocks of the calculation files
        pushInstants(a0, n, 1);
        pushInstants(a1, n, 1);
    }
    for (int a : {a0, a1}) {
        KVStopExportBvhData(a);
        KVStopExportCalculationData(a);
    }
    struct Case {
        const std::string& path;
        FrameSink& sink;
        int avatar;
    };
    for (const Case& c : {Case{b0, bvh, a0}, Case{b1, bvh, a1}, Case{c0, calc, a0}, Case{c1, calc, a1}}) {
        SCOPED_TRACE(c.path);
        const ExportedFile f = readExport(c.path);
        std::vector<std::vector<float>> sent;
        {
            std::lock_guard<std::mutex> lk(c.sink.m);
            // Both actors share a sink, so their frames are told apart by the avatar index, stored
            // in four bytes from offset 18 with the lowest first: 1, 0, 0, 0 is avatar 1.
            for (const auto& fr : c.sink.frames)
                if (static_cast<int>(fr[18] | fr[19] << 8 | fr[20] << 16 | fr[21] << 24) == c.avatar)
                    sent.push_back(values(fr));
        }
        ASSERT_EQ(sent.size(), 602u);
        ASSERT_EQ(f.frames.size(), sent.size());
        EXPECT_EQ(intField(f, "Frames"), 602);
        for (size_t k = 0; k < sent.size(); ++k) {
            ASSERT_EQ(f.frames[k].size(), sent[k].size()) << k;
            for (size_t i = 0; i < sent[k].size(); ++i)
                ASSERT_NEAR(f.frames[k][i], sent[k][i], 1e-5 * std::max(1.0f, std::fabs(sent[k][i]))) << k << " " << i;
        }
    }
}

TEST_F(KvExport, ExportCallsAndFailures) {
    const int a = makeFullBody();
    struct Case {
        const char* what;
        std::function<std::string()> call;
        bool made;
        const char* error;
    };
    // The order matters: the second case arms one refusal and uses it up, and the third makes the
    // same call to show that the failure does not last.
    const std::vector<Case> cases = {
        {"bad avatar", [] { return std::string(KVExportBvhData(5)); }, false, "bad avatar index 5"},
        {"refused", [] { KVTestFailNext(KV_TEST_FAIL_EXPORT_PATH); return std::string(KVExportCalculationData(0)); },
         false, "cannot create the export file"},
        {"after a refusal", [] { return std::string(KVExportCalculationData(0)); }, true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string p = c.call();
        EXPECT_EQ(!p.empty(), c.made);
        // The message is compared only where a refusal is expected.
        if (c.error) {
            EXPECT_STREQ(KVGetLastErrorMessage(), c.error);
        }
    }
    // Neither a stop without a running BVH export nor one for an index without an avatar may
    // disturb the calls that follow.
    KVStopExportBvhData(a);  // nothing running: harmless
    KVStopExportBvhData(9);
    // removing the avatar completes its files
    const std::string bvhPath = KVExportBvhData(a);
    pushInstants(a, 0, 3);
    // No stop is called for this file: its row count must be completed by the removal alone, with
    // six rows for three instants.
    KVRemoveAvatar(a);
    const ExportedFile f = readExport(bvhPath);
    EXPECT_EQ(intField(f, "Frames"), 6);
    EXPECT_EQ(f.frames.size(), 6u);
}

TEST_F(KvExport, PlaybackExportHoldsThePlayedFramesOnly) {
    KVSetBvhDataFormat(0, 1);
    KVEnableBvhDataBoardcast(1);
    const std::string take = recordTake(80);
    open(take);
    KVRawDataPlaySetPlayingPosition(20);  // a paused seek is not written
    const std::string path = KVExportBvhData(0);
    ASSERT_FALSE(path.empty());
    {
        // Removes the frame of the seek to 20, so that the sink starts level with the file.
        std::lock_guard<std::mutex> lk(bvh.m);
        bvh.frames.clear();
    }
    // Pausing from within the progress callback ends the play exactly at frame 60, whatever the
    // speed.
    log.hook = [](int frame) {
        if (frame == 60) KVRawDataPlayPause();
    };
    KVRawDataPlaySetSpeed(FLT_MAX);
    KVRawDataPlayStart();
    waitPaused(log, 60);
    // This seek happens while the export is still running. Its frame goes to the broadcast as the
    // 42nd but must not appear in the file.
    KVRawDataPlaySetPlayingPosition(100);
    KVStopExportBvhData(0);
    log.hook = nullptr;
    const ExportedFile f = readExport(path);
    // Both ends count: 60 - 20 + 1 = 41.
    ASSERT_EQ(f.frames.size(), 41u);
    EXPECT_EQ(intField(f, "Frames"), 41);
    std::lock_guard<std::mutex> lk(bvh.m);
    ASSERT_EQ(bvh.frames.size(), 42u);  // frames 20..60 played, then the seek's
    for (size_t k = 0; k < 41; ++k) {
        const std::vector<float> v = values(bvh.frames[k]);
        ASSERT_EQ(v.size(), f.frames[k].size());
        for (size_t i = 0; i < v.size(); ++i) ASSERT_NEAR(f.frames[k][i], v[i], 1e-5 * std::max(1.0f, std::fabs(v[i])));
    }
}

TEST_F(KvExport, ContactEditsReadBack) {
    int s = -7;
    EXPECT_EQ(KVGetContactStatus(0, 0, 6, &s), 0);  // no recording
    // A refused call still writes its result, replacing the -7 with 0.
    EXPECT_EQ(s, 0);
    const std::string take = recordTake(100);
    open(take);
    const int total = KVRawDataPlayGetTotalFrames();
    ASSERT_EQ(total, 200);
    std::vector<int> own(total);
    // Taken before any edit, as the reference for what a reset has to bring back.
    for (int f = 0; f < total; ++f) own[f] = status(f, 6);
    EXPECT_EQ(own[150], 1);  // the left leg stands still

    struct Step {
        const char* what;
        std::function<void()> edit;
        int contact;
        std::map<int, int> expect;  // frame -> status; -1 = the solver's own
    };
    // The steps build on one another. Frame 110 is first cleared with its range, then set alone,
    // then reset to the solver's value while 111 stays cleared, until the whole range is reset.
    // The last step cuts -50 to 3 down to 0 to 3, and 198 to 900 down to 198 and 199.
    const std::vector<Step> steps = {
        {"cleared 100-119", [] { KVBatchEditContact(0, 100, 119, 6, 0); }, 6, {{99, -1}, {100, 0}, {119, 0}, {120, -1}}},
        {"set at 110", [] { KVEditContact(0, 110, 6, 1); }, 6, {{109, 0}, {110, 1}, {111, 0}}},
        {"reset at 110", [] { KVResetContactEditStatus(0, 110, 6); }, 6, {{110, -1}, {111, 0}}},
        {"reset 100-119", [] { KVBatchResetContactEditStatus(0, 100, 119, 6); }, 6, {{100, -1}, {115, -1}, {119, -1}}},
        {"clamped to the recording", [] { KVBatchEditContact(0, -50, 3, 10, 1); KVBatchEditContact(0, 198, 900, 10, 1); },
         10, {{0, 1}, {3, 1}, {4, -1}, {198, 1}, {199, 1}}},
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(st.what);
        st.edit();
        for (const auto& [frame, want] : st.expect) {
            // The solver's own values were noted for contact 6 only, so for another contact an
            // entry of -1 is not compared.
            if (st.contact == 6) {
                EXPECT_EQ(status(frame, 6), want < 0 ? own[frame] : want) << frame;
            } else if (want >= 0) {
                EXPECT_EQ(status(frame, st.contact), want) << frame;
            }
        }
    }
    // bad arguments read nothing
    for (auto args : {std::array<int, 3>{0, 200, 6}, {0, -1, 6}, {0, 5, 7}, {1, 5, 6}}) {
        // The arguments are avatar, frame and contact. Frame 200 is one past the end, and contact
        // 7 is refused although 6 and 10 are accepted.
        s = -7;
        EXPECT_EQ(KVGetContactStatus(args[0], args[1], args[2], &s), 0);
        EXPECT_EQ(s, 0);
    }
    // the contact-data record of a delivered frame carries the edits
    ContactDataLog contacts;
    KVRegisterContactDataCallback(&ContactDataLog::on, &contacts);
    KVEditContact(0, 150, 6, 0);
    KVEditContact(0, 150, 3, 1);
    // The paused seek delivers a single frame, so exactly one contact record is expected.
    KVRawDataPlaySetPlayingPosition(150);
    std::lock_guard<std::mutex> lk(contacts.m);
    ASSERT_EQ(contacts.records.size(), 1u);
    // The groups read here are 0 for the hips, 1 for contact 3 and 2 for contact 6.
    const KVContactRecord& r = contacts.records[0].second;
    EXPECT_EQ(contacts.records[0].first, 0);
    EXPECT_EQ(r.frame, 150);
    EXPECT_EQ(r.groups[2].value, 0);  // left foot cleared
    EXPECT_EQ(r.groups[2].set, 0);
    EXPECT_EQ(r.groups[2].notCleared, 0);
    EXPECT_EQ(r.groups[1].value, 1);  // right foot set
    EXPECT_EQ(r.groups[1].set, 1);
    EXPECT_EQ(r.groups[1].notCleared, 1);
    EXPECT_EQ(r.groups[0].set, 0);  // hips not edited
    // The two flags tell three states apart: a set contact has 1 and 1, a cleared one 0 and 0, an
    // unedited one set 0 and notCleared 1.
    EXPECT_EQ(r.groups[0].notCleared, 1);
    EXPECT_EQ(contacts.threads.count(std::this_thread::get_id()), 0u);
}

TEST_F(KvExport, RecalculationMovesTheRootFromTheFirstEditedFrame) {
    KVSetBvhDataFormat(0, 1);
    KVEnableBvhDataBoardcast(1);
    const std::string take = recordTake(120);
    open(take);
    // Plays the take anew on each call and keeps the root position, the first three values of each
    // frame.
    auto roots = [&] {
        std::vector<std::array<float, 3>> out;
        for (const auto& fr : playAll()) {
            const std::vector<float> v = values(fr);
            out.push_back({v[0], v[1], v[2]});
        }
        return out;
    };
    const auto before = roots();
    ASSERT_EQ(before.size(), 240u);
    KVBatchEditContact(0, 100, 119, 6, 0);
    // Exact equality also shows that two plays of the same frames give the same values.
    EXPECT_EQ(roots(), before);  // edits act when the frames are calculated
    KVCalculateFrames(0, 100, 119);
    const auto after = roots();
    ASSERT_EQ(after.size(), 240u);
    for (int f = 0; f < 100; ++f) ASSERT_EQ(after[f], before[f]) << f;
    int changed = 0;
    // Only frames 100 to 119 were named, yet more than 100 of the 140 frames from 100 on must
    // differ: the root's changed path carries on past the edited range.
    for (int f = 100; f < 240; ++f) changed += after[f] != before[f];
    EXPECT_GT(changed, 100);
    // a frame reached by seeking equals the same frame played
    {
        std::lock_guard<std::mutex> lk(bvh.m);
        bvh.frames.clear();
    }
    KVRawDataPlaySetPlayingPosition(150);
    std::lock_guard<std::mutex> lk(bvh.m);
    ASSERT_EQ(bvh.frames.size(), 1u);
    const std::vector<float> v = values(bvh.frames[0]);
    // Compared exactly, so the position may not depend on whether the frames before it were
    // played.
    EXPECT_EQ((std::array<float, 3>{v[0], v[1], v[2]}), after[150]);
}

TEST_F(KvExport, EditsSurviveCloseAndReopen) {
    const std::string take = recordTake(60);
    const std::string side = dir + "/take.fcd";
    open(take);
    KVCloseRawDataFile();
    // access returns 0 for a file that exists, so any other result means there is no side file.
    EXPECT_NE(access(side.c_str(), F_OK), 0);  // nothing edited, nothing written
    open(take);
    KVBatchEditContact(0, 10, 29, 6, 0);
    KVEditContact(0, 40, 14, 1);
    // The edits reach the side file through the close; the next open must read them back.
    KVCloseRawDataFile();
    ASSERT_EQ(access(side.c_str(), F_OK), 0);
    open(take);
    EXPECT_EQ(status(10, 6), 0);
    EXPECT_EQ(status(29, 6), 0);
    EXPECT_EQ(status(40, 14), 1);
    KVCloseRawDataFile();
    // a damaged side file is set aside, never overwritten unseen
    std::vector<uint8_t> bytes = readFile(side);
    ASSERT_GT(bytes.size(), 20u);
    // Flipping bits with a non-zero mask is certain to change the byte; the size check above
    // ensures that it exists.
    bytes[14] ^= 0x55;
    writeFile(side, bytes, bytes.size());
    open(take);
    // Frame 40 was edited and 41 was not, so equal values mean the edit did not come through.
    EXPECT_EQ(status(40, 14), status(41, 14));  // no edit read
    // A new edit makes the close write a side file again, which puts the damaged one at risk; it
    // must turn up unchanged under the .bak name.
    KVEditContact(0, 5, 0, 1);
    KVCloseRawDataFile();
    EXPECT_EQ(readFile(side + ".bak"), bytes);
    open(take);
    EXPECT_EQ(status(5, 0), 1);
    // a truncated side file is refused as a whole
    const std::vector<uint8_t> good = readFile(side);
    KVCloseRawDataFile();
    // The cuts run from an empty file to one that lacks a single byte. Each is written from the
    // same full copy, so one round does not affect the next.
    for (size_t n : {size_t{0}, size_t{4}, size_t{12}, good.size() / 2, good.size() - 5, good.size() - 1}) {
        writeFile(side, good, n);
        open(take);
        // The side file sets contact 0 at frame 5 only, so a difference from frame 6 would mean
        // that part of a cut file had been used.
        EXPECT_EQ(status(5, 0), status(6, 0)) << n;
        KVCloseRawDataFile();
    }
}

TEST_F(KvExport, PropDataArrivesOnTheLibraryThread) {
    PropDataLog props;
    KVRegisterPropDataCallbackHandle(&PropDataLog::on, &props);
    const int a = makeFullBody();
    ASSERT_EQ(KVPropBindSensor(a, 0, 0x90), 1);
    std::vector<Bind> binds = fullBody();
    // The pushed data must contain samples of the prop's sensor as well, under the same id that
    // was bound above.
    binds.push_back({160, 0x90});
    pushInstants(a, 0, 5, binds);
    std::lock_guard<std::mutex> lk(props.m);
    // Five instants make ten frames, so up to two may pass without a prop record.
    ASSERT_GE(props.records.size(), 8u);
    for (const auto& [avatar, r] : props.records) {
        EXPECT_EQ(avatar, a);
        EXPECT_EQ(r.prop, 0);
        EXPECT_EQ(r.sensorId, 0x90);
        double n = 0;
        for (float q : r.rotation) n += double(q) * q;
        // The squares of a unit quaternion's parts add up to 1.
        EXPECT_NEAR(n, 1.0, 1e-4);
        for (float p : r.position) EXPECT_TRUE(std::isfinite(p));
    }
    EXPECT_EQ(props.threads.count(std::this_thread::get_id()), 0u);
}

TEST_F(KvExport, RotationsAndZeroOutReachThePlayer) {
    KVSetBvhDataFormat(0, 2);  // XYZ
    KVEnableBvhDataBoardcast(1);
    const std::string take = recordTake(80);
    open(take);
    auto shown = [&](int frame) {
        {
            std::lock_guard<std::mutex> lk(bvh.m);
            // Cleared before each seek, so the one frame found afterwards belongs to the frame
            // asked for.
            bvh.frames.clear();
        }
        KVRawDataPlaySetPlayingPosition(frame);
        std::lock_guard<std::mutex> lk(bvh.m);
        EXPECT_EQ(bvh.frames.size(), 1u);
        // 180 is the size of a full row, six root values and three for each of 58 joints, so the
        // reads after a failed seek stay within bounds.
        return bvh.frames.empty() ? std::vector<float>(180) : values(bvh.frames.back());
    };
    // Builds the hips rotation from the values after the position, multiplied in the X, Y, Z order
    // chosen above.
    auto hips = [](const std::vector<float>& v) {
        return mul(mul(aa(1, 0, 0, v[3]), aa(0, 1, 0, v[4])), aa(0, 0, 1, v[5]));
    };
    const std::vector<float> before = shown(100);
    // With the root already at the origin, the zero-out would change nothing and the test would
    // prove nothing.
    ASSERT_GT(std::hypot(before[0], before[2]), 0.5);  // the root is away from the origin (cm)
    KVZeroOutPosition(0);
    const std::vector<float> zeroed = shown(100);
    EXPECT_NEAR(zeroed[0], 0, 1e-3);
    // Only the horizontal position is zeroed; the height stays.
    EXPECT_NEAR(zeroed[1], before[1], 1e-3);
    EXPECT_NEAR(zeroed[2], 0, 1e-3);
    for (size_t i = 3; i < before.size(); ++i) ASSERT_NEAR(zeroed[i], before[i], 1e-3) << i;
    KVRotateFaceDirection(0, 90);
    const std::vector<float> turned = shown(100);
    // The turn is multiplied from the left, so it acts about the vertical axis of the world and
    // not about the hips' own axis.
    EXPECT_LT(angleBetween(hips(turned), mul(aa(0, 1, 0, 90), hips(before))), 0.01);
    // the position turns about the origin, then keeps the zero-out shift
    EXPECT_NEAR(turned[0], before[2] - before[0], 1e-2);
    // A turn of 90 degrees takes (x, z) to (z, -x), and the zero-out shift adds (-x, -z). From x =
    // 30 and z = 10 the turn gives (10, -30) and the shift (-20, -40).
    EXPECT_NEAR(turned[2], -before[0] - before[2], 1e-2);
    for (size_t i = 6; i < before.size(); ++i) ASSERT_NEAR(turned[i], before[i], 1e-3) << i;  // below the root
}

TEST_F(KvExport, FirstUsesFromTwoThreadsAgreeOnTheFrames) {
    const std::string take = recordTake(60);
    for (int round = 0; round < 3; ++round) {
        // Opened directly and not through open(), which would call KVPreCalculateRawFile before
        // the two threads start.
        ASSERT_EQ(KVOpenRawDataFile(take.c_str()), 1);
        int t1 = -1, t2 = -1, s = -1;
        std::thread a([&] { t1 = KVRawDataPlayGetTotalFrames(); });
        std::thread b([&] {
            KVGetContactStatus(0, 100, 6, &s);
            t2 = KVRawDataPlayGetTotalFrames();
        });
        // t1 and t2 are read only after both joins, so the threads' writes are complete and
        // visible.
        a.join();
        b.join();
        EXPECT_EQ(t1, 120);
        EXPECT_EQ(t2, 120);
        KVCloseRawDataFile();
    }
    // the loading progress may ask for the frames while the pass is under way
    struct Asker {
        std::vector<int> seen;
        // Calls back into the library from within its own callback, which has to return a count
        // and not wait for the pass that is calling it.
        static void on(void* u, int, int) { static_cast<Asker*>(u)->seen.push_back(KVRawDataPlayGetTotalFrames()); }
    } asker;
    KVRegisterRawFileLoadingProgressHandle(&Asker::on, &asker);
    ASSERT_EQ(KVOpenRawDataFile(take.c_str()), 1);
    KVPreCalculateRawFile(1);
    // Unregistered before the list is read, so that nothing adds to it during the checks.
    KVRegisterRawFileLoadingProgressHandle(nullptr, nullptr);
    ASSERT_FALSE(asker.seen.empty());
    // Earlier calls may see fewer frames, but by the last report the count has to be complete: 60
    // instants of two frames.
    EXPECT_EQ(asker.seen.back(), 120);
    EXPECT_EQ(KVRawDataPlayGetTotalFrames(), 120);
}
