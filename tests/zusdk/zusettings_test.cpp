/*
 * Checks that ZUSettings stores its values in whichever YTSettings the current ShellContext points
 * to, and that the base classes ZUQPtr and ZUDPtr tie an owner to its private part. The fixture
 * puts its own store into a context scope before each test, so a test can write through settings_
 * and look at the raw entry through store_. The last test needs no context and uses two small
 * probe types instead.
 */
#include "tests/support/sdkhost/testhost.h"
#include "app/shell/shellcontext.h"
#include "app/shell/ytsettings.h"
#include "zusdk/zuapplication.h"
#include "zusdk/zusettings.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

class ZUSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Entries kept from an earlier run or test would break the absent-key checks, so the store
        // is emptied on both sides of each test.
        store_.clear();
        ShellContext c;
        c.settings = &store_;
        scope_ = std::make_unique<ShellContextScope>(c);
    }
    void TearDown() override
    {
        // The scope goes before the store is cleared, so the context no longer offers store_
        // during cleanup.
        scope_.reset();
        store_.clear();
    }
    YTSettings store_;
    std::unique_ptr<ShellContextScope> scope_;
    testsupport::TestHost host_;
    // Takes the address of host_, so host_ has to stay declared above it.
    ZUApplication app_{&host_};
    ZUSettings settings_;
};

TEST_F(ZUSettingsTest, KeysLiveUnderModules)
{
    settings_.setInt("a/b", 5);
    EXPECT_EQ(store_.value("Modules/a/b").toInt(), 5);
    EXPECT_FALSE(store_.contains("a/b"));
    int out = 0;
    EXPECT_TRUE(settings_.getInt("a/b", &out));
    EXPECT_EQ(out, 5);
}

TEST_F(ZUSettingsTest, IntFromTextFails)
{
    settings_.setString("n", "five");
    int out = 7;
    EXPECT_FALSE(settings_.getInt("n", &out));
    // A present but unreadable value fails and still overwrites the output: 7 becomes 0. An absent
    // key, tested next, leaves the output as it was.
    EXPECT_EQ(out, 0);
}

TEST_F(ZUSettingsTest, AbsentKeysLeaveOutputsAlone)
{
    QStringList list{"keep"};
    QString text = "keep";
    int i = 3;
    bool b = true;
    EXPECT_FALSE(settings_.getStringList("none", &list));
    EXPECT_FALSE(settings_.getString("none", &text));
    EXPECT_FALSE(settings_.getInt("none", &i));
    EXPECT_FALSE(settings_.getBool("none", &b));
    EXPECT_EQ(list, QStringList{"keep"});
    EXPECT_EQ(text, "keep");
    EXPECT_EQ(i, 3);
    EXPECT_TRUE(b);
}

TEST_F(ZUSettingsTest, BoolReadsAsText)
{
    settings_.setBool("flag", true);
    QString text;
    EXPECT_TRUE(settings_.getString("flag", &text));
    EXPECT_EQ(text, "true");
    settings_.setBool("flag", false);
    EXPECT_TRUE(settings_.getString("flag", &text));
    EXPECT_EQ(text, "false");
}

TEST_F(ZUSettingsTest, StringListKeepsOrderAcrossStores)
{
    settings_.setStringList("list", {"b", "a", "c"});
    store_.sync();
    YTSettings other;
    EXPECT_EQ(other.value("Modules/list").toStringList(), (QStringList{"b", "a", "c"}));
    // Starts with a stray entry to show that a successful read replaces the list and doesn't
    // append to it.
    QStringList out{"x"};
    EXPECT_TRUE(settings_.getStringList("list", &out));
    EXPECT_EQ(out, (QStringList{"b", "a", "c"}));
}

TEST_F(ZUSettingsTest, ReadsTheStoreOfTheMoment)
{
    YTSettings second;  // same store, other object
    ShellContext c;
    c.settings = &second;
    ShellContextScope inner(c);
    settings_.setString("s", "v");
    QString out;
    EXPECT_TRUE(settings_.getString("s", &out));
    EXPECT_EQ(out, "v");
    // Stacked on top of inner, this context has no settings, so the same settings_ object that
    // just read "v" now fails.
    ShellContextScope none{ShellContext()};
    EXPECT_FALSE(settings_.getString("s", &out));
    settings_.setString("t", "ignored");  // without a store nothing happens
}

// The public/private shape: the private part links back and dies with its owner.
struct ProbePrivate : ZUDPtr {
    // The flag must outlive the object, because the destructor writes to it.
    explicit ProbePrivate(bool* deleted)
        : deleted_(deleted)
    {
    }
    ~ProbePrivate() override { *deleted_ = true; }
    bool* deleted_;
};

struct Probe : ZUQPtr {
    explicit Probe(bool* deleted)
        : ZUQPtr(new ProbePrivate(deleted))
    {
    }
    ProbePrivate* priv() const { return d_func<ProbePrivate>(); }
};

TEST(ZUShape, PrivatePartLinkedBothWaysAndDeletedWithOwner)
{
    // Declared outside the inner block so that it can still be read once p is destroyed.
    bool deleted = false;
    {
        Probe p(&deleted);
        EXPECT_EQ(p.priv()->q_ptr, &p);
        EXPECT_EQ(p.d_ptr(), p.priv());
    }
    EXPECT_TRUE(deleted);
}

}  // namespace
