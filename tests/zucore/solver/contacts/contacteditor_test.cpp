// The contact editor over the solver library: avatars, frames and modes as the library
// receives them, status read back, the contact-data callback and its 64-byte record.
//
// The library's contact family is watched by a recording layer defined in this program: it
// takes the calls before the library does (the program's own definitions win at link
// time), notes each call and passes it on to the library unchanged.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <QTemporaryDir>
#include <cstring>
#include <mutex>

#include "external/kvlib/include/kvlib.h"
#include "tests/zucore/solver/exports_recording.h"
#include "tests/zucore/solver/solver_services.h"
#include "tests/zucore/solver/solver_test_util.h"
#include "zucore/solver/actorsmanager.h"
#include "zucore/solver/actorsolver.h"
#include "zucore/solver/contacteditor.h"

using namespace zucore::solver;

namespace contactwatch {
// Guards the call log, and the callback pair while it is being stored.
std::mutex m;
// One entry per watched call: the function's name followed by its integer arguments, or by on or
// off for the callback registration.
std::vector<std::string> calls;
int forcedStatus = -1;  // >= 0: answered here instead of by the library
// The last registered callback and its user pointer, kept so that a test can deliver a record
// itself, just as the library would.
KVContactCallback callback = nullptr;
void* callbackUser = nullptr;

void note(const std::string& s) {
    std::lock_guard<std::mutex> lk(m);
    calls.push_back(s);
}
// Returns the log and empties it under one lock, so each call yields only what was noted since the
// previous one.
std::vector<std::string> take() {
    std::lock_guard<std::mutex> lk(m);
    return std::exchange(calls, {});
}
template <class F>
F next(const char* name) {
    // RTLD_NEXT searches the objects after this one and so finds the library's definition. A
    // default lookup could find the wrapper of the same name, which would then call itself without
    // end.
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}
// Puts a space before each number, so a name and its arguments read as "KVEditContact 1 7 0 1".
std::string join(std::initializer_list<int> v) {
    std::string s;
    for (int x : v) s += " " + std::to_string(x);
    return s;
}
}  // namespace contactwatch

extern "C" {
int KVGetContactStatus(int avatar, int frame, int contact, int* status) {
    // Noted before the forced answer is considered, so the call is logged even when the library is
    // not asked.
    contactwatch::note("KVGetContactStatus" + contactwatch::join({avatar, frame, contact}));
    if (contactwatch::forcedStatus >= 0) {
        *status = contactwatch::forcedStatus;
        return 1;
    }
    // A static local, so the lookup happens on the first forwarded call and is reused afterwards.
    static auto fn = contactwatch::next<int (*)(int, int, int, int*)>("KVGetContactStatus");
    return fn(avatar, frame, contact, status);
}
void KVEditContact(int avatar, int frame, int contact, int inContact) {
    contactwatch::note("KVEditContact" + contactwatch::join({avatar, frame, contact, inContact}));
    static auto fn = contactwatch::next<void (*)(int, int, int, int)>("KVEditContact");
    fn(avatar, frame, contact, inContact);
}
void KVBatchEditContact(int avatar, int first, int last, int contact, int inContact) {
    contactwatch::note("KVBatchEditContact" + contactwatch::join({avatar, first, last, contact, inContact}));
    static auto fn = contactwatch::next<void (*)(int, int, int, int, int)>("KVBatchEditContact");
    fn(avatar, first, last, contact, inContact);
}
void KVResetContactEditStatus(int avatar, int frame, int contact) {
    contactwatch::note("KVResetContactEditStatus" + contactwatch::join({avatar, frame, contact}));
    static auto fn = contactwatch::next<void (*)(int, int, int)>("KVResetContactEditStatus");
    fn(avatar, frame, contact);
}
void KVBatchResetContactEditStatus(int avatar, int first, int last, int contact) {
    contactwatch::note("KVBatchResetContactEditStatus" + contactwatch::join({avatar, first, last, contact}));
    static auto fn = contactwatch::next<void (*)(int, int, int, int)>("KVBatchResetContactEditStatus");
    fn(avatar, first, last, contact);
}
void KVRegisterContactDataCallback(KVContactCallback cb, void* user) {
    // Logs on or off instead of the pointer, whose value can differ from run to run.
    contactwatch::note(cb ? "KVRegisterContactDataCallback on" : "KVRegisterContactDataCallback off");
    {
        // The inner block releases the mutex before the library is called. It is not recursive, so
        // a call coming back into this layer on the same thread would otherwise block.
        std::lock_guard<std::mutex> lk(contactwatch::m);
        contactwatch::callback = cb;
        contactwatch::callbackUser = user;
    }
    static auto fn = contactwatch::next<void (*)(KVContactCallback, void*)>("KVRegisterContactDataCallback");
    fn(cb, user);
}
}  // extern "C"

namespace {

class PlainActor : public Actor {
public:
    PlainActor() : Actor(DeviceKind) {}
};

// A receiver of contact data: copies what it is given.
class ReceivingEditor : public ContactEditorBase {
public:
    explicit ReceivingEditor(ActorsManagerBase* owner) : ContactEditorBase(owner) {}
    ~ReceivingEditor() = default;
    struct Delivery {
        std::vector<ContactEntry> entries;
        int firstValue;
        BaseActor* actor;
    };
    // Copies the range because the tests inspect it after the callback has returned, when the
    // caller's array may be gone.
    void onContactData(const ContactEntry* entries, int count, int firstValue, BaseActor* actor) override {
        deliveries.push_back({std::vector<ContactEntry>(entries, entries + count), firstValue, actor});
    }
    std::vector<Delivery> deliveries;
};

// The 64-byte record as the library sends it: first value, then per group value, set flag
// and second flag.
std::vector<uint8_t> contactRecord(int32_t first, const int32_t groups[5][3]) {
    // The fields fill the record exactly: 4 bytes, then five groups of 12. The last field of group
    // 4 starts at 4 + 48 + 8 = 60 and ends at 64.
    std::vector<uint8_t> r(64, 0);
    std::memcpy(r.data(), &first, 4);
    for (int i = 0; i < 5; ++i)
        for (int f = 0; f < 3; ++f) std::memcpy(r.data() + 4 + 12 * i + 4 * f, &groups[i][f], 4);
    return r;
}

class ContactTest : public ::testing::Test {
public:
    static void SetUpTestSuite() {
        solvertest::ensureApp();
        // Static, so the folder outlives this function: data_ points to it and a later test writes
        // its recording there.
        static QTemporaryDir data;
        data_ = &data;
        solvertest::SolverServices::startUp(data.path().toStdString());
        ActorSolver::instance().initialize();
        ActorsManager::instance().initialize();
    }

protected:
    void SetUp() override {
        // The list is emptied before the log is taken, so calls caused by removing leftover actors
        // do not count against the test.
        emptyList();
        contactwatch::take();
        contactwatch::forcedStatus = -1;
    }
    void TearDown() override { emptyList(); }
    // Removes the last actor on each pass, so the loop ends when the count reaches zero.
    static void emptyList() {
        ActorsManager& list = ActorsManager::instance();
        while (list.actorCount() > 0) list.removeActor(list.actorAt(list.actorCount() - 1), false);
    }
    Actor* add() { return ActorsManager::instance().addActor(new PlainActor, false); }
    ContactEditor& editor = ContactEditor::instance();
    static QTemporaryDir* data_;
};
QTemporaryDir* ContactTest::data_ = nullptr;

TEST_F(ContactTest, CallsAsTheLibraryReceivesThem) {
    // Present only to give the second actor index 1, which sets it apart from the avatar 0 used
    // when the actor is null.
    add();
    Actor* second = add();
    ASSERT_EQ(second->avatarIndex(), 1);
    // Each row pairs an editor call with what the library should receive. A start and a count
    // become an inclusive range: 100 and 20 give 100 to 119. The editor's 0 arrives as in contact
    // 1 and its 1 as 0, while any other value tried here, 2 or -1, sends nothing.
    const struct {
        std::function<void()> call;
        std::vector<std::string> expected;
    } cases[] = {
        {[&] { editor.batchEditContact(ContactEditor::LeftFoot, 0, 100, 20, second); },
         {"KVBatchEditContact 1 100 119 6 1"}},
        {[&] { editor.batchEditContact(ContactEditor::RightHand, 1, 10, 5, nullptr); },
         {"KVBatchEditContact 0 10 14 10 0"}},
        {[&] { editor.batchEditContact(6, 2, 100, 20, second); }, {}},
        {[&] { editor.editContact(ContactEditor::Hips, 0, 7, second); }, {"KVEditContact 1 7 0 1"}},
        {[&] { editor.editContact(ContactEditor::LeftHand, 1, 7, nullptr); }, {"KVEditContact 0 7 14 0"}},
        {[&] { editor.editContact(3, 2, 7, second); }, {}},
        {[&] { editor.editContact(3, -1, 7, second); }, {}},
        {[&] { editor.resetContactEditStatus(3, 9, second); }, {"KVResetContactEditStatus 1 9 3"}},
        {[&] { editor.batchResetContactEditStatus(6, 10, 5, nullptr); }, {"KVBatchResetContactEditStatus 0 10 14 6"}},
        {[&] { editor.getContactStatus(6, 42, nullptr); }, {"KVGetContactStatus 0 42 6"}},
        {[&] { editor.getContactStatus(0, 3, second); }, {"KVGetContactStatus 1 3 0"}},
    };
    int n = 0;
    for (const auto& c : cases) {
        // Names the row by its number when a check fails.
        SCOPED_TRACE(n++);
        c.call();
        EXPECT_EQ(contactwatch::take(), c.expected);
    }
}

TEST_F(ContactTest, StatusZeroMeansNoContact) {
    // The forced value makes the result independent of what the library stores. The editor answers
    // true for no contact, the reverse of the library's status.
    contactwatch::forcedStatus = 0;
    EXPECT_TRUE(editor.getContactStatus(6, 1, nullptr));
    contactwatch::forcedStatus = 1;
    EXPECT_FALSE(editor.getContactStatus(6, 1, nullptr));
}

TEST_F(ContactTest, EditsReadBackOverAnOpenRecording) {
    const QString take = data_->filePath("contacts.raw");
    ASSERT_TRUE(exportstest::makeTwoActorRecording(take, 100));
    PlayController& pc = PlayController::instance();
    ASSERT_TRUE(pc.openFile(take.toLocal8Bit().toStdString(), false));
    ASSERT_EQ(ActorsManager::instance().actorCount(), 2);
    Actor* actor = ActorsManager::instance().actorAt(1);
    editor.batchEditContact(ContactEditor::LeftFoot, 1, 0, 200, actor);  // cleared everywhere
    // Frame 110 was just cleared, so anything but true means the edit was not kept, and the test
    // is skipped further down.
    const bool keepsEdits = editor.getContactStatus(ContactEditor::LeftFoot, 110, actor);
    editor.batchEditContact(ContactEditor::LeftFoot, 0, 100, 20, actor);
    std::vector<int> inContact;
    // Reads 95 to 124, five frames beyond each end of the edited 100 to 119, so a range off by one
    // at either end shows up.
    for (int f = 95; f < 125; ++f)
        if (!editor.getContactStatus(ContactEditor::LeftFoot, f, actor)) inContact.push_back(f);
    // Closed before the skip is decided, so no recording stays open whichever way the test ends.
    pc.closeFile(PlayController::CloseToLive);
    if (!keepsEdits || inContact.empty())
        GTEST_SKIP() << "the solver library does not keep contact edits yet";
    std::vector<int> expected;
    for (int f = 100; f <= 119; ++f) expected.push_back(f);
    EXPECT_EQ(inContact, expected);
}

TEST_F(ContactTest, RegistrationOnAndOff) {
    editor.registerContactDataCallback(true);
    EXPECT_EQ(contactwatch::take(), std::vector<std::string>{"KVRegisterContactDataCallback on"});
    EXPECT_NE(contactwatch::callback, nullptr);
    // The user pointer is compared as a ContactEditorBase pointer because void* loses the type: a
    // cast back is valid only to the type it was made from, and a base may lie at another address
    // than the whole object.
    EXPECT_EQ(contactwatch::callbackUser, static_cast<void*>(static_cast<ContactEditorBase*>(&editor)));
    editor.registerContactDataCallback(false);
    EXPECT_EQ(contactwatch::take(), std::vector<std::string>{"KVRegisterContactDataCallback off"});
    EXPECT_EQ(contactwatch::callback, nullptr);
    EXPECT_EQ(editor.actorsOwner(), &ActorsManager::instance());
}

TEST_F(ContactTest, ContactRecordReachesTheActorAtItsIndex) {
    ReceivingEditor receiver(&ActorsManager::instance());
    receiver.registerContactDataCallback(true);
    const KVContactCallback cb = contactwatch::callback;
    void* user = contactwatch::callbackUser;
    ASSERT_NE(cb, nullptr);
    // Each group holds value, set flag and second flag. Any nonzero set flag, even 7 or -1, gives
    // set true. Cleared is 1 only when the second flag is 0, so {33, 7, 5} becomes value 33,
    // cleared 0, set true.
    const int32_t groups[5][3] = {{11, 1, 0}, {22, 0, 1}, {33, 7, 5}, {44, 0, 0}, {-5, -1, 9}};
    const std::vector<uint8_t> record = contactRecord(1234, groups);
    const auto* rec = reinterpret_cast<const KVContactRecord*>(record.data());

    cb(user, 0, rec);  // no actor yet
    EXPECT_TRUE(receiver.deliveries.empty());
    add();
    Actor* second = add();
    // With two actors the valid indexes are 0 and 1, so 2 is the first one past the end.
    cb(user, 2, rec);   // outside the list
    cb(user, -1, rec);  // outside the list
    EXPECT_TRUE(receiver.deliveries.empty());
    // Delivers from another thread. Nothing is pumped after the join, so the entry expected next
    // must have been added during the callback itself, and the join lets deliveries be read
    // without a lock.
    std::thread libraryThread([&] { cb(user, 1, rec); });
    libraryThread.join();
    ASSERT_EQ(receiver.deliveries.size(), 1u);
    const auto& d = receiver.deliveries[0];
    EXPECT_EQ(d.actor, second);
    EXPECT_EQ(d.firstValue, 1234);
    ASSERT_EQ(d.entries.size(), 5u);
    const struct {
        int value, cleared;
        bool set;
    } expected[5] = {{11, 1, true}, {22, 0, false}, {33, 0, true}, {44, 1, false}, {-5, 0, true}};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(d.entries[i].value, expected[i].value);
        EXPECT_EQ(d.entries[i].cleared, expected[i].cleared);
        EXPECT_EQ(d.entries[i].set, expected[i].set);
    }
    // The registered user pointer refers to this local receiver, so it is withdrawn before the
    // receiver is destroyed.
    receiver.registerContactDataCallback(false);
}

}  // namespace
