// Avatars, hierarchy, frames from pushes, input checks and output formats.
#include <sstream>

#include "common/bonenames/bonenames.h"
#include "kv_test_util.h"

using namespace kvt;

namespace {

// Pushes one instant (one frame per bound sensor) with the given global bone rotations.
void pushInstant(int avatar, uint8_t seq, const std::map<int, Qd>& pose) {
    // All frames of the instant go into one buffer and one push. Both samples of a frame carry the
    // same rotation, so one instant gives two solved steps with the same pose. A bone missing from
    // the pose gets the default rotation, so an empty map is the rest pose.
    std::vector<uint8_t> buf;
    for (const Bind& b : fullBody()) {
        auto it = pose.find(b.bone);
        const Qd g = it == pose.end() ? Qd{} : it->second;
        WireSample s[2];
        s[0].q = s[1].q = sensorFor(b.bone, g);
        s[0].acc[2] = s[1].acc[2] = 1.0;
        uint8_t f[37];
        packFrame(f, seq, b.sensor, s);
        buf.insert(buf.end(), f, f + 37);
    }
    // A failed ASSERT in a helper only leaves the helper; the calling test runs on and will report
    // its own follow-up failures.
    ASSERT_EQ(KVPushDataForAvatar(avatar, buf.data(), static_cast<int>(buf.size())), 1);
}

// A final newline adds no empty entry, and empty text gives an empty vector. The level 0 trace
// case depends on the latter.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string l;
    while (std::getline(in, l)) out.push_back(l);
    return out;
}

// Strips leading tabs only. Leading spaces stay, so a line indented with spaces fails the prefix
// checks, and a line of nothing but tabs becomes empty.
std::string trimmed(const std::string& s) {
    size_t a = s.find_first_not_of('\t');
    return a == std::string::npos ? "" : s.substr(a);
}

}  // namespace

class KvCore : public KvFixture {};

// Indexes are positions, not lasting handles: removing avatar 0 moves those above it down by one,
// and each survivor is announced again under its new index.
TEST_F(KvCore, AvatarsRenumberAndAnnounce) {
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(KVCreateAvatar(), i);
        char name[16];
        // Two digits with a leading zero, so the names are Char00, Char01 and Char02.
        std::snprintf(name, sizeof name, "Char%.2d", i);
        KVSetAvatarName(i, name);
    }
    {
        // The recorded data is filled from another thread, so each look at it takes the lock. The
        // scope ends before the next KV call, which may bring new callbacks.
        std::lock_guard<std::mutex> lk(factory.m);
        EXPECT_EQ(factory.counts, (std::vector<int>{1, 2, 3}));
        // Drops the announcements made while creating, so the later check sees only what the
        // removal caused.
        factory.announced.clear();
    }
    ASSERT_EQ(KVRemoveAvatar(0), 1);
    EXPECT_EQ(KVGetAvatarCount(), 2);
    char buf[128];
    KVGetAvatarName(0, buf, sizeof buf);
    EXPECT_STREQ(buf, "Char01");
    KVGetAvatarName(1, buf, sizeof buf);
    EXPECT_STREQ(buf, "Char02");
    {
        std::lock_guard<std::mutex> lk(factory.m);
        EXPECT_EQ(factory.counts.back(), 2);
        EXPECT_EQ(factory.announced, (std::vector<int>{0, 1}));
        // Callbacks must not run on the thread that makes the API calls.
        EXPECT_EQ(factory.threads.count(std::this_thread::get_id()), 0u);
    }
    // Only indexes 0 and 1 are left here, so 5 names no avatar and the call returns 0 without
    // removing anything.
    EXPECT_EQ(KVRemoveAvatar(5), 0);
    // Highest index first, so the remaining avatar keeps index 0 for the next call.
    KVRemoveAvatar(1);
    KVRemoveAvatar(0);
    std::lock_guard<std::mutex> lk(factory.m);
    EXPECT_EQ(factory.counts.back(), 0);
}

TEST_F(KvCore, SeventeenthAvatarIsRefused) {
    for (int i = 0; i < KV_MAX_AVATARS; ++i) ASSERT_EQ(KVCreateAvatar(), i);
    EXPECT_LT(KVCreateAvatar(), 0);
    EXPECT_NE(std::string(KVGetLastErrorMessage()), "");
    // The failure is armed while the list is full, and the removal then frees a place. The next
    // create can therefore fail only through the armed failure, and the one after it succeeds,
    // which shows that the failure is used up once. The new index is the last one because the
    // removal renumbered the others to 0 up to KV_MAX_AVATARS - 2.
    KVTestFailNext(KV_TEST_FAIL_CREATE_AVATAR);
    KVRemoveAvatar(0);
    EXPECT_LT(KVCreateAvatar(), 0);
    EXPECT_EQ(KVCreateAvatar(), KV_MAX_AVATARS - 1);
}

// Checks the text in two ways: by counting keywords over the whole hierarchy, and by looking at
// fixed line distances from RightForeArm, which pins the layout line by line.
TEST_F(KvCore, HierarchyTextLayout) {
    const int a = KVCreateAvatar();
    std::string text;
    {
        std::lock_guard<std::mutex> lk(factory.m);
        text = factory.hierarchies[a];
    }
    const auto ls = lines(text);
    ASSERT_FALSE(ls.empty());
    EXPECT_EQ(ls[0], "HIERARCHY");
    int joints = 0, ends = 0, channels6 = 0, channels3 = 0;
    std::vector<std::string> names;
    for (const auto& l : ls) {
        const std::string t = trimmed(l);
        // A search from position 0 that must match at 0 is a prefix test. The joint name is
        // whatever follows the first space, and names are kept in file order for the comparison
        // with bvhJointOrder.
        if (t.rfind("ROOT ", 0) == 0 || t.rfind("JOINT ", 0) == 0) {
            ++joints;
            names.push_back(t.substr(t.find(' ') + 1));
        }
        if (t == "End Site") ++ends;
        if (t.rfind("CHANNELS 6 Xposition Yposition Zposition Yrotation Xrotation Zrotation", 0) == 0) ++channels6;
        // An exact match, while the six-channel test above accepts trailing text.
        if (t == "CHANNELS 3 Yrotation Xrotation Zrotation") ++channels3;
    }
    EXPECT_EQ(joints, 59);
    EXPECT_EQ(ends, 13);
    // default format carries displacement: every joint has 6 channels
    EXPECT_EQ(channels6, 59);
    // Each entry of the order is a bone index, which boneName turns into the name expected at that
    // place in the text. The second loop bound avoids reading past the names if too few joints
    // were found.
    const int* order = bonenames::bvhJointOrder();
    for (int i = 0; i < 59 && i < static_cast<int>(names.size()); ++i)
        EXPECT_EQ(names[i], bonenames::boneName(order[i]));

    // Without displacement and with order 1 (YXZ). The call makes the library send the hierarchy
    // again, so the stored text has to be fetched anew.
    KVSetBvhDataFormat(0, 1);
    {
        std::lock_guard<std::mutex> lk(factory.m);
        text = factory.hierarchies[a];
    }
    const auto ls2 = lines(text);
    size_t fore = 0;
    for (size_t i = 0; i < ls2.size(); ++i)
        if (ls2[i].find("RightForeArm") != std::string::npos) {
            fore = i;
            break;
        }
    ASSERT_GT(fore, 0u);
    // A joint opens with four lines: name, brace, OFFSET, CHANNELS. RightForeArm thus has its
    // OFFSET at distance 2 and CHANNELS at 3, its first child at 6 and 7, and so on. One line more
    // or less per joint shifts all later distances.
    for (int n : {2, 6, 10, 14, 18, 29, 33, 53, 77, 101, 113}) EXPECT_EQ(trimmed(ls2[fore + n]).rfind("OFFSET", 0), 0u) << n;
    for (int n : {3, 7, 11, 15, 19, 30, 54, 114}) EXPECT_EQ(trimmed(ls2[fore + n]), "CHANNELS 3 Yrotation Xrotation Zrotation") << n;
    // An end site has no CHANNELS line: its OFFSET comes two lines after the End Site keyword, as
    // with 20 and 22.
    for (int n : {22, 45, 69, 93, 117}) {
        EXPECT_EQ(trimmed(ls2[fore + n]).rfind("OFFSET", 0), 0u) << n;
        EXPECT_EQ(trimmed(ls2[fore + n - 2]), "End Site") << n;
    }
    // each line is TAB-indented: one keyword per line
    for (const auto& l : ls2) EXPECT_EQ(l.find("  "), std::string::npos) << l;

    // orders name their channels in code order
    const char* names6[6] = {"Xrotation Zrotation Yrotation", "Yrotation Xrotation Zrotation",
                             "Xrotation Yrotation Zrotation", "Yrotation Zrotation Xrotation",
                             "Zrotation Xrotation Yrotation", "Zrotation Yrotation Xrotation"};
    // The index in names6 is the order code passed to the library. The lock is released at the end
    // of each round, before the next format change.
    for (int o = 0; o < 6; ++o) {
        KVSetBvhDataFormat(0, o);
        std::lock_guard<std::mutex> lk(factory.m);
        EXPECT_NE(factory.hierarchies[a].find(std::string("CHANNELS 3 ") + names6[o]), std::string::npos) << o;
    }
    // a bad order changes nothing and announces nothing
    size_t before;
    {
        std::lock_guard<std::mutex> lk(factory.m);
        before = factory.announced.size();
    }
    // Order codes run from 0 to 5, so 7 is refused. The valid first argument does not save the
    // call: no hierarchy is announced for it.
    KVSetBvhDataFormat(1, 7);
    std::lock_guard<std::mutex> lk(factory.m);
    EXPECT_EQ(factory.announced.size(), before);
}

TEST_F(KvCore, RebuildAnnouncesEvenWithSameDimensions) {
    const int a = KVCreateAvatar();
    float d[12];
    // Reads the current dimensions so that writing them back changes no value; the announcement
    // must follow from the call itself, exactly once.
    KVGetBoneDimensions(a, d);
    size_t before;
    {
        std::lock_guard<std::mutex> lk(factory.m);
        before = factory.announced.size();
    }
    KVSetBoneDimensions(a, d);
    std::lock_guard<std::mutex> lk(factory.m);
    EXPECT_EQ(factory.announced.size(), before + 1);
}

TEST_F(KvCore, RestPoseGivesZeroRotations) {
    const int a = makeFullBody();
    FrameSink sink;
    KVRegisterBvhDataBoardcastHandle(&FrameSink::onFrame, &sink);
    KVEnableBvhDataBoardcast(1);
    KVSetBvhDataFormat(0, 1);
    // Five instants of two samples each make the ten frames expected below.
    for (int s = 0; s < 5; ++s) pushInstant(a, static_cast<uint8_t>(s), {});
    ASSERT_EQ(sink.size(), 10u);  // two samples per frame
    const auto v = values(sink.frames.back());
    // Three root position values plus three rotations for each of 59 joints: 3 + 59 * 3 = 180.
    ASSERT_EQ(v.size(), 180u);
    // Starts at 3 to leave out the root position, which is not zero.
    for (size_t i = 3; i < v.size(); ++i) EXPECT_NEAR(v[i], 0.0f, 0.05f) << i;
    EXPECT_GT(v[1], 50.0f);  // hips above the ground, in cm
    EXPECT_EQ(sink.threads.count(std::this_thread::get_id()), 0u);
}

// A full-body actor whose hub carries only the hips and one leg has no foot pair to
// stand on: it keeps standing height rather than sinking until its hands touch the ground.
TEST_F(KvCore, ActorWithoutContactCandidatesKeepsStandingHeight) {
    const int a = KVCreateAvatar();
    // Only bones 0 to 3 get a sensor. The pushes below are built by hand for the same reason:
    // pushInstant would send a frame for every sensor of the full body.
    for (const Bind& b : fullBody())
        if (b.bone <= 3) KVBindSensor(a, b.bone, b.sensor);
    FrameSink sink;
    KVRegisterBvhDataBoardcastHandle(&FrameSink::onFrame, &sink);
    KVEnableBvhDataBoardcast(1);
    KVSetBvhDataFormat(0, 1);
    for (int s = 0; s < 240; ++s) {
        std::vector<uint8_t> buf;
        for (const Bind& b : fullBody()) {
            if (b.bone > 3) continue;
            WireSample w[2];
            w[0].q = w[1].q = sensorFor(b.bone, Qd{});
            uint8_t f[37];
            packFrame(f, static_cast<uint8_t>(s), b.sensor, w);
            buf.insert(buf.end(), f, f + 37);
        }
        ASSERT_EQ(KVPushDataForAvatar(a, buf.data(), static_cast<int>(buf.size())), 1);
    }
    // 240 instants could give up to 480 frames. The lower bound makes sure that the last frame
    // lies far enough from the first for a slow sinking to show.
    ASSERT_GT(sink.size(), 400u);
    const auto first = values(sink.frames.front());
    const auto last = values(sink.frames.back());
    EXPECT_GT(first[1], 80.0f);  // hips in cm above the ground
    // The height may drift by at most half a centimetre over the whole run.
    EXPECT_NEAR(last[1], first[1], 0.5f);
}

// Almost no specific force at the hips is a free fall (no contact) only within a second of
// the body's weight: a reading that starts or stays low is a sensor fault, not a jump.
TEST_F(KvCore, LowHipsAccelerationIsAFlightOnlyRightAfterTheBodysWeight) {
    // Each case pushes loadedInstants with a hips reading of 1.0, then lowInstants with 0.1, and
    // feetDown is the contact expected at the end. At two steps per instant and 120 steps per
    // second, 60 instants last one second, 12 last 0.2 seconds and 120 last two seconds.
    struct Case {
        const char* name;
        int loadedInstants, lowInstants;
        bool feetDown;
    };
    for (const Case& c : {Case{"low from the start", 0, 120, true}, Case{"a short fall", 60, 12, false},
                          Case{"low for two seconds", 60, 120, true}}) {
        SCOPED_TRACE(c.name);
        // A new avatar per case, removed at the end of the round, so that no contact history from
        // one case reaches the next.
        const int a = KVCreateAvatar();
        for (const Bind& b : fullBody()) KVBindSensor(a, b.bone, b.sensor);
        // Numbering starts at the given instant so that the low run continues the sequence of the
        // loaded one. The highest number is 179, so the 8-bit sequence does not wrap here.
        auto push = [&](int from, int count, double hipsG) {
            for (int n = from; n < from + count; ++n) {
                std::vector<uint8_t> buf;
                for (const Bind& b : fullBody()) {
                    WireSample w[2];
                    w[0].q = w[1].q = sensorFor(b.bone, Qd{});
                    // Only the hips reading varies; the other sensors keep 1.0, so the outcome
                    // hangs on the hips alone.
                    w[0].acc[2] = w[1].acc[2] = b.bone == 0 ? hipsG : 1.0;
                    uint8_t f[37];
                    packFrame(f, static_cast<uint8_t>(n), b.sensor, w);
                    buf.insert(buf.end(), f, f + 37);
                }
                ASSERT_EQ(KVPushDataForAvatar(a, buf.data(), static_cast<int>(buf.size())), 1);
            }
        };
        push(0, c.loadedInstants, 1.0);
        push(c.loadedInstants, c.lowInstants, 0.1);
        {
            std::lock_guard<std::mutex> lk(factory.m);
            const std::vector<BVH_STICKCONTACT>& sc = factory.contacts[a];
            ASSERT_EQ(sc.size(), 5u);
            // One of entries 1 and 2 in contact is enough for the feet to count as down. The other
            // three entries must be free in all cases.
            EXPECT_EQ(sc[1].inContact || sc[2].inContact, c.feetDown);
            EXPECT_EQ(sc[0].inContact || sc[3].inContact || sc[4].inContact, false);
        }
        KVRemoveAvatar(a);
    }
}

// Sensor rotations are global while BVH rotations are relative to the parent. The test turns the
// whole body and checks that the turn shows only at the root and the raise only at the arm.
TEST_F(KvCore, RaisedArmAndTurnedTrunk) {
    const int a = makeFullBody();
    FrameSink sink;
    KVRegisterBvhDataBoardcastHandle(&FrameSink::onFrame, &sink);
    KVEnableBvhDataBoardcast(1);
    KVSetBvhDataFormat(0, 2);  // XYZ
    const Qd arm = aa(0, 0, 1, 60);   // left upper arm raised 60 deg about the forward axis
    const Qd hips = aa(0, 1, 0, 30);  // body turned 30 deg
    std::map<int, Qd> pose;
    for (const Bind& b : fullBody()) pose[b.bone] = hips;
    // With the trunk at hips, the arm at hips * arm leaves just arm as its rotation relative to
    // the parent, that is 60 degrees about Z. Bones 13 and 14 get the same rotation and so stay in
    // line with the upper arm.
    pose[12] = mul(hips, arm);
    pose[13] = mul(hips, arm);
    pose[14] = mul(hips, arm);
    pushInstant(a, 0, pose);
    ASSERT_EQ(sink.size(), 2u);
    const auto v = values(sink.frames.back());
    // root rotation X Y Z
    EXPECT_NEAR(v[3], 0, 0.05);
    // Values 0 to 2 are the root position and 3 to 5 its X, Y and Z rotation, so the 30 degree
    // turn about Y lands in 4.
    EXPECT_NEAR(v[4], 30, 0.05);
    EXPECT_NEAR(v[5], 0, 0.05);
    // joints 36.. LeftShoulder, LeftArm: index 6 + 3*(k-1)
    const int leftArm = 37;
    // The root takes six values and each later joint three, so joint 37 starts at 6 + 3 * 36 = 114
    // and its Z rotation is value 116.
    EXPECT_NEAR(v[6 + 3 * (leftArm - 1) + 2], 60, 0.05);
    EXPECT_NEAR(v[6 + 3 * (leftArm - 1) + 0], 0, 0.05);
    for (float x : v) EXPECT_TRUE(std::isfinite(x));
}

TEST_F(KvCore, FrameHeadersAndValueCounts) {
    const int a = makeFullBody();
    // Longer than the header's name field, which keeps 31 characters.
    const std::string longName(40, 'n');
    KVSetAvatarName(a, longName.c_str());
    FrameSink bvh, calc;
    KVRegisterBvhDataBoardcastHandle(&FrameSink::onFrame, &bvh);
    KVRegisterCalculatedDataBoardcastHandle(&FrameSink::onFrame, &calc);
    KVEnableBvhDataBoardcast(1);
    KVEnableCalculationDataBoardcast(1);
    struct Case {
        int disp, ref, old;
        size_t count;
    };
    // The counts follow from 59 joints: 3 + 59 * 3 = 180 without displacement and 59 * 6 = 354
    // with it. The reference block adds 6 to either, giving 186 and 360. The old header flag
    // changes no count.
    const Case cases[] = {{0, 0, 0, 180}, {0, 1, 0, 186}, {1, 0, 0, 354}, {0, 0, 1, 180}, {1, 1, 1, 360}};
    uint8_t seq = 0;
    for (const Case& c : cases) {
        KVSetBvhDataFormat(c.disp, 1);
        KVSetBvhDataWithReference(c.ref);
        KVCompatibleOldBvhHeaderStruct(c.old);
        const size_t n0 = bvh.size();
        pushInstant(a, seq++, {});
        // Two frames per case, so case n owns frames 2n and 2n + 1; the first old-layout case, at
        // index 3, therefore starts at frame 6.
        ASSERT_EQ(bvh.size(), n0 + 2);
        const auto& f = bvh.frames.back();
        EXPECT_EQ(f.size(), 64 + 4 * c.count);
        uint16_t c16;
        // Both layouts have the count at byte 6. In the current one these two bytes are the low
        // half of the 32-bit count checked below.
        std::memcpy(&c16, f.data() + 6, 2);
        EXPECT_EQ(c16, c.count);
        if (c.old) {
            EXPECT_EQ(u32(f, 2), 0x01010000u);
            // The old layout stores the two flags as single bytes, the current one as 32-bit
            // fields, so there the avatar index and the name start eight bytes later.
            EXPECT_EQ(f[8], c.disp);
            EXPECT_EQ(f[9], c.ref);
            EXPECT_EQ(u32(f, 10), static_cast<uint32_t>(a));
            // Building the string stops at the first zero byte, so this also checks that the cut
            // name is terminated.
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(f.data() + 14)), std::string(31, 'n'));
        } else {
            EXPECT_EQ(u32(f, 2), 0x01000003u);
            EXPECT_EQ(u32(f, 6), c.count);
            EXPECT_EQ(u32(f, 10), static_cast<uint32_t>(c.disp));
            EXPECT_EQ(u32(f, 14), static_cast<uint32_t>(c.ref));
            EXPECT_EQ(u32(f, 18), static_cast<uint32_t>(a));
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(f.data() + 22)), std::string(31, 'n'));
        }
        // calculation frames keep the current layout
        const auto& cf = calc.frames.back();
        EXPECT_EQ(u32(cf, 2), 0x01000003u);
        // 59 joints of 16 values plus the time and the frame index: 59 * 16 + 2 = 946.
        EXPECT_EQ(u32(cf, 6), 946u);
        EXPECT_EQ(cf.size(), 64u + 4 * 946);
    }
    // a 180-value frame in the old layout is 784 bytes long
    EXPECT_EQ(bvh.frames[6].size(), 784u);
    // time and frame index follow the 21st joint
    const auto cv = values(calc.frames.back());
    // Five cases of two steps make ten frames numbered from 0, so the last is 9 and its time is 9
    // / 120 = 0.075 seconds.
    EXPECT_FLOAT_EQ(cv[21 * 16 + 1], 9.0f);
    EXPECT_NEAR(cv[21 * 16], 9.0 / 120, 1e-6);
    for (float x : cv) EXPECT_TRUE(std::isfinite(x));
    // the render road never carries the reference block
    std::lock_guard<std::mutex> lk(factory.m);
    // The last case has displacement and reference both on, which gives 360 values in the
    // broadcast; here the six reference values are absent.
    EXPECT_EQ(factory.lastFrame[a].size(), 354u);
}

// Every frame of a step carries its instant in header bytes 0-1: the hub frames' sequence
// number and which of their two samples it is; the frames' readers leave them unread.
TEST_F(KvCore, FramesCarryTheirInstant)
{
    const int a = makeFullBody();
    FrameSink bvh, calc;
    KVRegisterBvhDataBoardcastHandle(&FrameSink::onFrame, &bvh);
    KVRegisterCalculatedDataBoardcastHandle(&FrameSink::onFrame, &calc);
    KVEnableBvhDataBoardcast(1);
    KVEnableCalculationDataBoardcast(1);
    // Runs across the wrap from 255 to 0, where the header byte must follow the sequence number as
    // sent.
    const uint8_t seqs[] = {250, 251, 252, 253, 254, 255, 0, 1};
    for (uint8_t seq : seqs) {
        // The same start index is used for both sinks, so the calculation frames must arrive in
        // step with the BVH frames.
        const size_t n0 = bvh.size();
        pushInstant(a, seq, {});
        ASSERT_EQ(bvh.size(), n0 + 2) << int(seq);
        for (int k = 0; k < 2; ++k) {
            EXPECT_EQ(bvh.frames[n0 + size_t(k)][0], seq);
            EXPECT_EQ(bvh.frames[n0 + size_t(k)][1], k);
            EXPECT_EQ(calc.frames[n0 + size_t(k)][0], seq);
            EXPECT_EQ(calc.frames[n0 + size_t(k)][1], k);
        }
    }
}

TEST_F(KvCore, RatioAndSwitchedOffKinds) {
    const int a = makeFullBody();
    FrameSink bvh;
    KVRegisterBvhDataBoardcastHandle(&FrameSink::onFrame, &bvh);
    KVEnableBvhDataBoardcast(1);
    KVSetDataOutputFrequencyRatio(2);
    for (int s = 0; s < 10; ++s) pushInstant(a, static_cast<uint8_t>(s), {});
    EXPECT_EQ(bvh.size(), 10u);  // 20 steps, every second one
    KVEnableBvhDataBoardcast(0);
    // Clears the counts of the first run, so that the figures below cover only the ten instants
    // pushed with broadcasting off.
    KVTestResetCounters();
    for (int s = 10; s < 20; ++s) pushInstant(a, static_cast<uint8_t>(s), {});
    KVTestCounters c;
    KVTestGetCounters(&c);
    // A kind that is switched off is not even built, while solving goes on: all 20 steps are still
    // counted.
    EXPECT_EQ(c.bvhFramesBuilt, 0u);
    EXPECT_EQ(c.calcFramesBuilt, 0u);
    EXPECT_EQ(c.stepsSolved, 20u);
    EXPECT_EQ(bvh.size(), 10u);
}

TEST_F(KvCore, BadInputIsSkippedAndCounted) {
    const int a = makeFullBody();
    FrameSink bvh;
    KVRegisterBvhDataBoardcastHandle(&FrameSink::onFrame, &bvh);
    KVEnableBvhDataBoardcast(1);
    WireSample s[2];
    uint8_t good[37], badCrc[37], nan[37], unknown[37];
    packFrame(good, 0, 1, s);
    std::memcpy(badCrc, good, 37);
    // Changes the content after packing, so the checksum no longer fits.
    badCrc[10] ^= 0x40;
    // x, y and z of sample 1 near full scale: the sum of squares passes the limit, w is NaN
    packFrame(nan, 0, 2, s);
    for (int i = 4; i < 10; ++i) nan[i] = 0xFF;
    // The checksum is made again over the 35 bytes before it; otherwise the frame would be dropped
    // as corrupt and never reach the check of its rotation.
    nan[35] = crc8(nan, 35);
    packFrame(unknown, 0, 0x99, s);
    std::vector<uint8_t> buf;
    // Stray bytes ahead of the first frame: the reader has to find the frame start by itself.
    buf.insert(buf.end(), {0x00, 0x11});
    buf.insert(buf.end(), badCrc, badCrc + 37);
    buf.insert(buf.end(), nan, nan + 37);
    buf.insert(buf.end(), unknown, unknown + 37);
    buf.insert(buf.end(), good, good + 37);
    buf.insert(buf.end(), good, good + 20);  // partial tail
    KVPushDataForAvatar(a, buf.data(), static_cast<int>(buf.size()));
    KVTestCounters c;
    KVTestGetCounters(&c);
    // The good frame comes after all the bad ones, so accepting it shows that the reader
    // recovered. Five pieces of the buffer are unusable but four skips are expected, so the
    // counter does not go up once for each piece.
    EXPECT_EQ(c.framesAccepted, 1u);
    EXPECT_EQ(c.framesSkipped, 4u);
    // raw running mode ignores pushes
    KVSetRunningMode(1);
    EXPECT_EQ(KVPushDataForAvatar(a, good, 37), 0);
    KVTestGetCounters(&c);
    EXPECT_EQ(c.pushesIgnored, 1u);
    // Back to the mode that accepts pushes, so that the two failures below come from their
    // arguments.
    KVSetRunningMode(0);
    // a bad index or a null buffer fails
    EXPECT_EQ(KVPushDataForAvatar(7, good, 37), 0);
    EXPECT_EQ(KVPushDataForAvatar(a, nullptr, 37), 0);
}

TEST_F(KvCore, StepCompletesOnAllSensorsOrTwoNewer) {
    const int a = KVCreateAvatar();
    KVBindSensor(a, 0, 1);
    KVBindSensor(a, 18, 2);
    FrameSink bvh;
    KVRegisterBvhDataBoardcastHandle(&FrameSink::onFrame, &bvh);
    KVEnableBvhDataBoardcast(1);
    WireSample s[2];
    uint8_t f[37];
    // Sends a single frame per call, so the number of solved instants can be checked after each
    // arrival.
    auto push = [&](uint8_t seq, uint8_t sensor) {
        packFrame(f, seq, sensor, s);
        KVPushDataForAvatar(a, f, 37);
    };
    push(250, 1);
    EXPECT_EQ(bvh.size(), 0u);
    push(250, 2);  // both sensors reported
    EXPECT_EQ(bvh.size(), 2u);
    push(251, 1);
    push(252, 1);
    EXPECT_EQ(bvh.size(), 2u);
    // Only 251 is released, with two samples; 252 has just one newer instant and keeps waiting.
    push(253, 1);  // two newer than 251
    EXPECT_EQ(bvh.size(), 4u);
    // 254 releases 252 and 255 then releases 253. It does not matter which sensor brings the newer
    // instant.
    push(254, 2);
    push(255, 1);
    EXPECT_EQ(bvh.size(), 8u);
    push(0, 1);    // wraps: 256 is two newer than 254
    EXPECT_EQ(bvh.size(), 10u);
    push(0, 2);    // 256 is complete but 255 still waits for sensor 2
    EXPECT_EQ(bvh.size(), 10u);
    // 257 is two newer than 255, which goes out without sensor 2. 256 was complete and waiting
    // behind it, so it follows at once: two instants, four frames.
    push(1, 1);
    EXPECT_EQ(bvh.size(), 14u);
    push(251, 2);  // long past: skipped
    KVTestCounters c;
    KVTestGetCounters(&c);
    EXPECT_EQ(c.framesSkipped, 1u);
}

// After a pause the hub's 8-bit sequence can come back looking older than what was solved
// (2 s at 120 Hz move it by 240, that is 16 back), or start again from 0. The stream is
// taken up again after a short while instead of being skipped for good.
TEST_F(KvCore, StreamThatComesBackBehindIsTakenUpAgain) {
    // The value is cut to eight bits when pushed: 340 becomes 84, which lies behind 99, the last
    // number sent before the pause.
    const struct {
        const char* label;
        int firstAfterPause;
    } cases[] = {{"sequence ran on through a 2 s pause", 100 + 240}, {"sequence started again", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const int a = makeFullBody();
        FrameSink sink;
        KVRegisterBvhDataBoardcastHandle(&FrameSink::onFrame, &sink);
        KVEnableBvhDataBoardcast(1);
        KVSetBvhDataFormat(0, 2);  // XYZ
        for (int n = 0; n < 100; ++n) pushInstant(a, static_cast<uint8_t>(n), {});
        const size_t before = sink.size();
        // One of the 100 instants may still be pending.
        ASSERT_GE(before, 2u * 99);
        // The arm is raised only after the pause, so seeing 60 degrees in the last frame proves
        // that it was solved from the new data.
        const Qd raised = aa(0, 0, 1, 60);
        for (int n = 0; n < 60; ++n)
            pushInstant(a, static_cast<uint8_t>(c.firstAfterPause + n), {{12, raised}, {13, raised}, {14, raised}});
        // a quarter of a second of frames is skipped, then every instant is solved again
        EXPECT_GE(sink.size(), before + 2 * 40);
        const auto v = values(sink.frames.back());
        const int leftArm = 37;
        EXPECT_NEAR(v[6 + 3 * (leftArm - 1) + 2], 60, 0.5);
        // The sink lives only for this round, so the library must let go of its address before the
        // round ends.
        KVRegisterBvhDataBoardcastHandle(nullptr, nullptr);
        KVRemoveAvatar(a);
    }
}

TEST_F(KvCore, EulerOrdersRoundTrip) {
    const int a = makeFullBody();
    FrameSink bvh;
    KVRegisterBvhDataBoardcastHandle(&FrameSink::onFrame, &bvh);
    KVEnableBvhDataBoardcast(1);
    // Turns about all three axes, so that the orders give different angles and a mix-up between
    // them shows.
    const Qd hips = mul(mul(aa(0, 1, 0, 20), aa(1, 0, 0, 15)), aa(0, 0, 1, -25));
    std::map<int, Qd> pose;
    for (const Bind& b : fullBody()) pose[b.bone] = hips;
    // Axis numbers (0 is X, 1 is Y, 2 is Z) in channel order for each order code, the same table
    // as names6 in the hierarchy test.
    const int axes[6][3] = {{0, 2, 1}, {1, 0, 2}, {0, 1, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    for (int o = 0; o < 6; ++o) {
        KVSetBvhDataFormat(0, o);
        pushInstant(a, static_cast<uint8_t>(o), pose);
        const auto v = values(bvh.frames.back());
        Qd r;
        for (int k = 0; k < 3; ++k) {
            const int ax = axes[o][k];
            // Multiplying from left to right in channel order rebuilds the rotation. The
            // comparisons give 1 for the chosen axis and 0 for the others.
            r = mul(r, aa(ax == 0, ax == 1, ax == 2, v[3 + k]));
        }
        EXPECT_LT(angleBetween(r, hips), 0.05) << o;
    }
}

TEST_F(KvCore, TraceNamesTheCallsAndAtLevelTwoTheirArguments)
{
    const int a = KVCreateAvatar();
    auto calls = [&] {
        KVSetAvatarName(a, "Bob");
        KVBindSensor(a, 3, 0xA1);
        KVSetGroundHeight(a, 0.25f);
        KVCalculateFrames(a, 5, 9);
        KVEditContact(a, 7, 6, 1);
        KVBatchResetContactEditStatus(a, 5, 6, 14);
        KVGetContactStatus(a, 5, 6, nullptr);  // not traced
        KVSetDataFolders("/tmp/x", nullptr);
    };
    const struct {
        int level;
        std::vector<std::string> lines;
    } table[] = {
        {0, {}},
        {1,
            {"KVSetAvatarName", "KVBindSensor", "KVSetGroundHeight", "KVCalculateFrames", "KVEditContact",
                "KVBatchResetContactEditStatus", "KVSetDataFolders"}},
        {2,
            {"KVSetAvatarName 0 Bob", "KVBindSensor 0 3 161", "KVSetGroundHeight 0 0.25", "KVCalculateFrames 0 5 9",
                "KVEditContact 0 7 6 1", "KVBatchResetContactEditStatus 0 5 6 14", "KVSetDataFolders /tmp/x (null)"}},
    };
    for (const auto& row : table) {
        KVTestEnableTrace(row.level);
        // Throws away what was traced before, so that only the calls of this round are compared.
        KVTestTakeTrace();
        calls();
        EXPECT_EQ(lines(KVTestTakeTrace()), row.lines) << "level " << row.level;
    }
    // The level is not tied to an avatar, so removing avatars would not switch tracing off.
    KVTestEnableTrace(0);
}
