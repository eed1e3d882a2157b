/*
 * Tests how one ActorFrameManager singleton stores and returns frames, contacts, joints and
 * gravity for separate actors, and what size limits, disabling, resetting and deleting do to that
 * data. Both fixtures call ReleasIns after a test, and the tests rely on the next Ins call
 * starting with nothing stored. A read takes a pointer to the destination pointer, an index it
 * fills in, and a count that goes in as capacity and comes back as the stored count. One fixture
 * has helpers for whole frames, the other runs a table of named lambdas, and the last test drives
 * a single buffer directly to watch its state.
 */
#include "stage/frameexchange/actor_frame_manager.h"

#include "external/glstatekit/glstatekit.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using FrameExchange::ActorFrameManager;
using FrameExchange::FrameRecord;

namespace {

// The pointer m is fetched in SetUp and released in TearDown. A test that calls ReleasIns itself
// has to fetch Ins again before it uses m.
class FrameManagerTest : public ::testing::Test {
protected:
    void SetUp() override { m = ActorFrameManager::Ins(); }
    void TearDown() override { ActorFrameManager::ReleasIns(); }

    // The BVH_FRAME only points at v's storage, so v must live through the call. record has to be
    // static because a default argument cannot name a non-static member.
    bool writeFrame(unsigned actor, const std::vector<float>& v, const FrameRecord* rec = &record)
    {
        BVH_FRAME f{v.size(), v.data()};
        return m->FlushFrameData(actor, f, rec);
    }
    // Reads the whole frame: size query, then a read into storage of that size.
    bool readFrame(unsigned actor, std::vector<float>& out)
    {
        // A null destination turns the first call into a size query: count is set and nothing is
        // copied. After a write of 10 values, count comes back as 10 and out is sized to match.
        float* none = nullptr;
        int idx = -1;
        std::size_t count = 0;
        FrameRecord rec{};
        if (!m->ReadActorFrameBufferData(actor, &none, idx, count, &rec))
            return false;
        // The -1 fill marks slots that the second read leaves untouched, so a short copy shows up
        // when the caller compares the values.
        out.assign(count, -1.0f);
        float* dst = out.data();
        std::size_t cap = out.size();
        return m->ReadActorFrameBufferData(actor, &dst, idx, cap, &rec);
    }
    // Makes each record recognisable by its index. Record 3 gets 3.0, 3.5 and 1.0 with flag 1,
    // because the flag is the lowest bit of the index.
    static std::vector<BVH_STICKCONTACT> contacts(int n)
    {
        std::vector<BVH_STICKCONTACT> c(n);
        for (int i = 0; i < n; ++i)
            c[i] = BVH_STICKCONTACT{float(i), float(i) + 0.5f, 1.0f, uint8_t(i & 1), {0, 0, 0}};
        return c;
    }

    static const FrameRecord record;
    ActorFrameManager* m = nullptr;
};

// RecordTravelsWithFrame expects the 3 and the 0 back, so a change here has to be made there too.
const FrameRecord FrameManagerTest::record{3, 0, {0, 0, 0}};

// The name becomes part of the generated test name, so it must be unique in the table and hold
// only characters that GoogleTest accepts there.
struct EdgeCase {
    std::string name;
    std::function<void(ActorFrameManager*)> run;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the name in failure
// messages instead of the raw bytes of the struct.
void PrintTo(const EdgeCase& c, std::ostream* os) { *os << c.name; }

class FrameEdgeCases : public ::testing::TestWithParam<EdgeCase> {
protected:
    void TearDown() override { ActorFrameManager::ReleasIns(); }
};

// Namespace scope lets the table's lambdas use these without a capture.
const float kFive[5] = {1, 2, 3, 4, 5};
const FrameRecord kRec{1, 1, {0, 0, 0}};

std::vector<EdgeCase> edgeCases()
{
    return {
        {"ReadBeforeWriteFails",
         [](ActorFrameManager* m) {
             // The destinations are real storage with non-zero capacity, so these are not size
             // queries: the reads fail because actor 1 has no data.
             float buf[8];
             float* p = buf;
             int idx = -1;
             std::size_t n = 8;
             FrameRecord rec{};
             BVH_STICKCONTACT cbuf[2];
             BVH_STICKCONTACT* cp = cbuf;
             int jbuf[2];
             int* jp = jbuf;
             EXPECT_FALSE(m->ReadActorFrameBufferData(1, &p, idx, n, &rec));
             EXPECT_FALSE(m->ReadActorGravity(1, &p, idx, n));
             EXPECT_FALSE(m->ReadActorStickContact(1, &cp, idx, n));
             EXPECT_FALSE(m->ReadActorLightenJoint(1, &jp, idx, n));
             // another actor's data does not count
             m->PutGravity(BVH_POSITION{1, 2, 3}, 2);
             EXPECT_FALSE(m->ReadActorGravity(1, &p, idx, n));
         }},
        {"WriteWhileDisabledStoresNothing",
         [](ActorFrameManager* m) {
             BVH_FRAME f{5, kFive};
             ASSERT_TRUE(m->FlushFrameData(1, f, &kRec));
             m->DisableDataFlush();
             // The refused writes try an overwrite, a new kind of data for actor 1 and a new actor
             // 7. The reads below check that none of the three took effect.
             const float other[5] = {9, 9, 9, 9, 9};
             BVH_FRAME g{5, other};
             EXPECT_FALSE(m->FlushFrameData(1, g, &kRec));
             EXPECT_FALSE(m->PutGravity(BVH_POSITION{1, 1, 1}, 1));
             EXPECT_FALSE(m->FlushFrameData(7, g, &kRec));
             float out[5] = {};
             float* p = out;
             int idx = -1;
             std::size_t n = 5;
             FrameRecord rec{};
             // Reading still works while writes are disabled, and a last value of 5 rather than 9
             // shows that the old frame was left alone.
             EXPECT_TRUE(m->ReadActorFrameBufferData(1, &p, idx, n, &rec));
             EXPECT_EQ(out[4], 5.0f);
             EXPECT_FALSE(m->ReadActorFrameBufferData(7, &p, idx, n, &rec));
             EXPECT_FALSE(m->ReadActorGravity(1, &p, idx, n));
         }},
        {"SizeQueryGivesCountCopiesNothing",
         [](ActorFrameManager* m) {
             ASSERT_TRUE(m->PutGravity(BVH_POSITION{1, 2, 3}, 4));
             float* none = nullptr;
             int idx = -1;
             std::size_t n = 0;
             // n starts at 0 and idx at -1, so the 3 and the 0 must come from the call. One
             // position counts as three floats.
             EXPECT_TRUE(m->ReadActorGravity(4, &none, idx, n));
             EXPECT_EQ(n, 3u);
             EXPECT_EQ(idx, 0);
             EXPECT_EQ(none, nullptr);
         }},
        {"NullRecordReadFillsNothing",
         [](ActorFrameManager* m) {
             BVH_FRAME f{5, kFive};
             ASSERT_TRUE(m->FlushFrameData(1, f, &kRec));
             float out[5] = {};
             float* p = out;
             int idx = -1;
             // The 77 and the zeroed array act as markers. A read without a record returns true
             // and sets idx, but leaves both the count and the destination as they were.
             std::size_t n = 77;
             EXPECT_TRUE(m->ReadActorFrameBufferData(1, &p, idx, n, nullptr));
             EXPECT_EQ(idx, 0);
             EXPECT_EQ(n, 77u);
             EXPECT_EQ(out[0], 0.0f);
         }},
        {"NullRecordWriteCreatesEmptyBuffer",
         [](ActorFrameManager* m) {
             BVH_FRAME f{5, kFive};
             // Success here does not mean that the values were stored: the size query that follows
             // fails. The same actor can still take a normal write afterwards.
             EXPECT_TRUE(m->FlushFrameData(1, f, nullptr));
             float* none = nullptr;
             int idx = -1;
             std::size_t n = 0;
             FrameRecord rec{};
             EXPECT_FALSE(m->ReadActorFrameBufferData(1, &none, idx, n, &rec));
             EXPECT_TRUE(m->FlushFrameData(1, f, &kRec));
             EXPECT_TRUE(m->ReadActorFrameBufferData(1, &none, idx, n, &rec));
             EXPECT_EQ(n, 5u);
             EXPECT_EQ(rec.dataFormat, 1);
         }},
        {"LongerContactListIsKeptWhole",
         [](ActorFrameManager* m) {
             std::vector<BVH_STICKCONTACT> two(2), six(6);
             for (int i = 0; i < 6; ++i)
                 six[i] = BVH_STICKCONTACT{float(i), 0, 0, 1, {0, 0, 0}};
             // The first write needs room for two records and the second for six. Record 5 has x
             // equal to 5.0, so a list cut at the old length would fail the last checks.
             ASSERT_TRUE(m->StickContact(two.data(), two.size(), 3));
             ASSERT_TRUE(m->StickContact(six.data(), six.size(), 3));
             std::vector<BVH_STICKCONTACT> out(6);
             BVH_STICKCONTACT* p = out.data();
             int idx = -1;
             std::size_t n = out.size();
             ASSERT_TRUE(m->ReadActorStickContact(3, &p, idx, n));
             EXPECT_EQ(n, 6u);
             EXPECT_EQ(out[5].x, 5.0f);
         }},
        {"LongerFrameReallocates",
         [](ActorFrameManager* m) {
             // Only the first two values of kFive belong to this frame, so the second frame needs
             // more room than the first one did.
             BVH_FRAME f{2, kFive};
             ASSERT_TRUE(m->FlushFrameData(1, f, &kRec));
             BVH_FRAME g{5, kFive};
             ASSERT_TRUE(m->FlushFrameData(1, g, &kRec));
             float out[5] = {};
             float* p = out;
             int idx = -1;
             std::size_t n = 5;
             FrameRecord rec{};
             ASSERT_TRUE(m->ReadActorFrameBufferData(1, &p, idx, n, &rec));
             EXPECT_EQ(n, 5u);
             EXPECT_EQ(out[4], 5.0f);
         }},
        {"ResetHidesValuesUntilNextWrite",
         [](ActorFrameManager* m) {
             BVH_FRAME f{5, kFive};
             const int joints[2] = {4, 9};
             ASSERT_TRUE(m->FlushFrameData(1, f, &kRec));
             ASSERT_TRUE(m->LightenJoins(joints, 2, 1));
             ASSERT_TRUE(m->PutGravity(BVH_POSITION{1, 2, 3}, 1));
             // no contact queue: frames and joints are reset, centre of mass is not
             EXPECT_FALSE(m->ResetActorBufferData(1));
             float* none = nullptr;
             int* jnone = nullptr;
             int idx = -1;
             std::size_t n = 0;
             FrameRecord rec{};
             EXPECT_FALSE(m->ReadActorFrameBufferData(1, &none, idx, n, &rec));
             EXPECT_FALSE(m->ReadActorLightenJoint(1, &jnone, idx, n));
             EXPECT_TRUE(m->ReadActorGravity(1, &none, idx, n));
             BVH_STICKCONTACT c{0, 0, 0, 0, {0, 0, 0}};
             // With a contact list in place the same reset gets through to the end, returns true
             // and makes gravity unreadable as well.
             ASSERT_TRUE(m->StickContact(&c, 1, 1));
             EXPECT_TRUE(m->ResetActorBufferData(1));
             EXPECT_FALSE(m->ReadActorGravity(1, &none, idx, n));
             ASSERT_TRUE(m->FlushFrameData(1, f, &kRec));
             EXPECT_TRUE(m->ReadActorFrameBufferData(1, &none, idx, n, &rec));
             EXPECT_EQ(n, 5u);
         }},
        {"RequireActorCountWhileDisabledKeepsAll",
         [](ActorFrameManager* m) {
             ASSERT_TRUE(m->PutGravity(BVH_POSITION{1, 2, 3}, 1));
             m->DisableDataFlush();
             // While writes are disabled the call is refused and the gravity stays. Once they are
             // enabled it succeeds, sets the count in the state manager and drops the stored
             // gravity, so data has to be written again after such a change.
             EXPECT_FALSE(m->RequireActorCount(4));
             float* none = nullptr;
             int idx = -1;
             std::size_t n = 0;
             EXPECT_TRUE(m->ReadActorGravity(1, &none, idx, n));
             m->EnableDataFlush();
             EXPECT_TRUE(m->RequireActorCount(4));
             EXPECT_EQ(GlStateKit::GlStateKitManager::instance()->getRequiredActorCount(), 4u);
             EXPECT_FALSE(m->ReadActorGravity(1, &none, idx, n));
         }},
        {"DeleteUnknownActorSucceeds",
         [](ActorFrameManager* m) {
             EXPECT_TRUE(m->DelActorBuffer(42));
             ASSERT_TRUE(m->PutGravity(BVH_POSITION{1, 2, 3}, 5));
             // only the low 32 bits name the actor
             EXPECT_TRUE(m->DelActorBuffer((std::size_t(1) << 32) | 5u));
             float* none = nullptr;
             int idx = -1;
             std::size_t n = 0;
             EXPECT_FALSE(m->ReadActorGravity(5, &none, idx, n));
         }},
    };
}

// The manager is fetched here because this fixture has no SetUp; its TearDown only releases.
TEST_P(FrameEdgeCases, Holds) { GetParam().run(ActorFrameManager::Ins()); }

// The last argument replaces GoogleTest's numeric suffix with the case name, so a single case can
// be picked by a filter such as Table/FrameEdgeCases.Holds/LongerFrameReallocates.
INSTANTIATE_TEST_SUITE_P(Table, FrameEdgeCases, ::testing::ValuesIn(edgeCases()),
                         [](const ::testing::TestParamInfo<EdgeCase>& i) { return i.param.name; });

TEST_F(FrameManagerTest, ShortReadCopiesCapacityAndReportsStoredCount)
{
    auto five = contacts(5);
    ASSERT_TRUE(m->StickContact(five.data(), five.size(), 2));
    // exactly two records of storage: a copy beyond them would trip ASan
    std::unique_ptr<BVH_STICKCONTACT[]> two(new BVH_STICKCONTACT[2]);
    BVH_STICKCONTACT* p = two.get();
    int idx = -1;
    // Capacity is 2 while 5 records are stored. Two are copied and n comes back as 5, which tells
    // the caller that more exist; n is therefore not the number of entries that were filled.
    std::size_t n = 2;
    ASSERT_TRUE(m->ReadActorStickContact(2, &p, idx, n));
    EXPECT_EQ(n, 5u);
    EXPECT_EQ(two[1].x, 1.0f);
    EXPECT_EQ(two[1].inContact, 1);
}

TEST_F(FrameManagerTest, ShorterFrameReadsBackShorter)
{
    std::vector<float> long59(59), short10(10);
    for (int i = 0; i < 59; ++i)
        long59[i] = float(i);
    for (int i = 0; i < 10; ++i)
        short10[i] = float(100 + i);
    // The count must follow the latest write and not the storage left from the longer one.
    // readFrame then sizes out to 10, and leftovers from positions 10 to 58 would break the
    // comparison.
    ASSERT_TRUE(writeFrame(1, long59));
    ASSERT_TRUE(writeFrame(1, short10));
    std::vector<float> out;
    ASSERT_TRUE(readFrame(1, out));
    EXPECT_EQ(out, short10);
}

TEST_F(FrameManagerTest, RecordTravelsWithFrame)
{
    ASSERT_TRUE(writeFrame(9, {1, 2, 3}));
    float buf[3];
    float* p = buf;
    int idx = -1;
    std::size_t n = 3;
    FrameRecord rec{};
    ASSERT_TRUE(m->ReadActorFrameBufferData(9, &p, idx, n, &rec));
    EXPECT_EQ(rec.dataFormat, 3);
    EXPECT_EQ(rec.displacement, 0);
    // repeated reads give the same latest values
    float again[3] = {};
    // p moves to fresh zeroed storage, so the 3.0 below has to come from the second read and not
    // from the first.
    p = again;
    ASSERT_TRUE(m->ReadActorFrameBufferData(9, &p, idx, n, &rec));
    EXPECT_EQ(again[2], 3.0f);
}

TEST_F(FrameManagerTest, BadInputIsRefused)
{
    // A null pointer with a non-zero count is refused, unlike the null pointer with count 0 near
    // the end of this test.
    BVH_FRAME nullValues{4, nullptr};
    EXPECT_FALSE(m->FlushFrameData(1, nullValues, &record));
    EXPECT_FALSE(m->StickContact(nullptr, 3, 1));
    EXPECT_FALSE(m->LightenJoins(nullptr, 3, 1));

    // One value past the limit is already too many. The joint list is held to the same number,
    // counted in ints.
    std::vector<float> huge(FrameExchange::kMaxBufferValues + 1, 1.0f);
    BVH_FRAME big{huge.size(), huge.data()};
    EXPECT_FALSE(m->FlushFrameData(1, big, &record));
    std::vector<int> hugeJoints(FrameExchange::kMaxBufferValues + 1, 1);
    EXPECT_FALSE(m->LightenJoins(hugeJoints.data(), hugeJoints.size(), 1));
    // The count claims 2^40 values but the storage behind it holds only kMaxBufferValues + 1, so
    // the refusal has to rest on the count, before any value is copied.
    BVH_FRAME absurd{uint64_t(1) << 40, huge.data()};
    EXPECT_FALSE(m->FlushFrameData(1, absurd, &record));

    float* none = nullptr;
    int idx = -1;
    std::size_t n = 0;
    FrameRecord rec{};
    // The refused writes must not leave a readable frame behind for actor 1.
    EXPECT_FALSE(m->ReadActorFrameBufferData(1, &none, idx, n, &rec));
    EXPECT_FALSE(m->ReadActorFrameBufferData(1, nullptr, idx, n, &rec));

    // the largest allowed frame is taken
    std::vector<float> max(FrameExchange::kMaxBufferValues, 2.0f);
    BVH_FRAME ok{max.size(), max.data()};
    EXPECT_TRUE(m->FlushFrameData(1, ok, &record));
    // an empty list is a valid write
    EXPECT_TRUE(m->LightenJoins(nullptr, 0, 1));
    int* jnone = nullptr;
    // An empty list differs from no list: the size query succeeds with count 0, whereas a read
    // with nothing written fails.
    EXPECT_TRUE(m->ReadActorLightenJoint(1, &jnone, idx, n));
    EXPECT_EQ(n, 0u);
}

TEST_F(FrameManagerTest, ReleaseTwiceIsHarmless)
{
    ActorFrameManager::ReleasIns();
    ActorFrameManager::ReleasIns();
    // The pointer from SetUp is no longer usable after a release, so m is fetched again. TearDown
    // then releases this new instance.
    m = ActorFrameManager::Ins();
    EXPECT_TRUE(m->PutGravity(BVH_POSITION{1, 2, 3}, 1));
}

TEST(FrameBuffer, SizeQueryLeavesStateReading)
{
    FrameExchange::BaseGravity<float> b;
    ASSERT_TRUE(b.Allocate(3, FrameExchange::BufferEmpty));
    const float v[3] = {1, 2, 3};
    ASSERT_TRUE(b.Write(v, 3, 0));
    EXPECT_EQ(b.GetState(), FrameExchange::BufferWritten);
    float* none = nullptr;
    std::size_t n = 0;
    // On the buffer itself a size query returns false although it fills n, whereas the manager's
    // reads return true for one. The state waits at BufferReading until a read with real storage
    // copies the values and moves it to BufferRead.
    EXPECT_FALSE(b.ReadData(&none, 0, n));
    EXPECT_EQ(n, 3u);
    EXPECT_EQ(b.GetState(), FrameExchange::BufferReading);
    float out[3];
    float* p = out;
    n = 3;
    EXPECT_TRUE(b.ReadData(&p, 0, n));
    EXPECT_EQ(b.GetState(), FrameExchange::BufferRead);
    // storage never shrinks
    ASSERT_TRUE(b.Write(v, 1, 0));
    EXPECT_EQ(b.GetCapacity(), 3u);
    EXPECT_EQ(b.GetCount(), 1u);
}

}  // namespace
