/*
 * Checks how contact, matrix and flag changes sent through a link reach registered listeners. A
 * recording listener is registered under an actor's string key, a change is raised on a link made
 * by the registry, and the recorded values are compared. The registry is shared through a static
 * instance, so the fixture releases it after each test.
 */
#include "fixture.h"
#include "stage/figurestage/props_manager.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using FigureStage::BVHPropsProertyManager;

class Listener : public FigureStage::IPropsPropertyModifyNotify {
public:
    explicit Listener(const std::string& key) : IPropsPropertyModifyNotify(key) {}
    bool NotifyContactChanged(const osg::Vec3f& p, const osg::Vec3f& s) override
    {
        contacts.push_back({p, s});
        return true;
    }
    bool NotifyPropsMatrix(const double* v, std::size_t n) override
    {
        // Copies the n values, so the record doesn't depend on the caller's array after the call.
        matrices.emplace_back(v, v + n);
        return true;
    }
    bool NotifyHasPropsFlag(bool f) override
    {
        flags.push_back(f);
        return true;
    }
    std::vector<std::pair<osg::Vec3f, osg::Vec3f>> contacts;
    std::vector<std::vector<double>> matrices;
    std::vector<bool> flags;
};

struct PropsRegistry : ::testing::Test {
    ~PropsRegistry() override { BVHPropsProertyManager::releaseIns(); }
};

TEST_F(PropsRegistry, ContactIsScaledToMetresAndTinyValuesBecomeZero)
{
    Listener l("2");
    BVHPropsProertyManager* reg = BVHPropsProertyManager::instance();
    ASSERT_TRUE(reg->RegistPropsPropertyChangeNotify(&l));
    // The first vector is divided by 100: 150 gives 1.5 and -20 gives -0.2. The tiny y must come
    // out as exactly 0, hence the exact comparison below, while the second vector passes through
    // unscaled.
    reg->CreateLink()->OnContactChanged("2", osg::Vec3f(150.f, 0.00005f, -20.f), osg::Vec3f(7.f, 8.f, 9.f));
    ASSERT_EQ(l.contacts.size(), 1u);
    EXPECT_FLOAT_EQ(l.contacts[0].first.x(), 1.5f);
    EXPECT_EQ(l.contacts[0].first.y(), 0.f);
    EXPECT_FLOAT_EQ(l.contacts[0].first.z(), -0.2f);
    EXPECT_EQ(l.contacts[0].second, osg::Vec3f(7.f, 8.f, 9.f));
}

TEST_F(PropsRegistry, OnlyListenersOfTheActorHear)
{
    Listener two("2"), three("3");
    BVHPropsProertyManager* reg = BVHPropsProertyManager::instance();
    reg->RegistPropsPropertyChangeNotify(&two);
    reg->RegistPropsPropertyChangeNotify(&three);
    const double m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 4, 5, 6, 1};
    auto* link = reg->CreateLink();
    link->OnPropsMatrixChanged("2", m, 16);
    link->OnHasPropsFlag("2", true);
    EXPECT_EQ(two.matrices.size(), 1u);
    EXPECT_EQ(two.flags, std::vector<bool>{true});
    EXPECT_TRUE(three.matrices.empty());
    EXPECT_TRUE(three.flags.empty());
}

TEST_F(PropsRegistry, RegisteringTwiceKeepsOneEntry)
{
    Listener l("1"), stranger("1");
    auto* fs = FigureStage::CharacterizationManager::instance();
    EXPECT_TRUE(fs->RegistPropsPropertyChangeNotify(&l));
    // Registering again succeeds but adds nothing, so a single removal brings the count to 0.
    EXPECT_TRUE(fs->RegistPropsPropertyChangeNotify(&l));
    EXPECT_TRUE(fs->UnRegistPropsPropertyChangeNotify(&l));
    EXPECT_EQ(BVHPropsProertyManager::instance()->listenerCount(), 0u);
    // The stranger has the same key "1", yet removal fails: the object itself must have been
    // registered.
    EXPECT_FALSE(fs->UnRegistPropsPropertyChangeNotify(&stranger));
    FigureStage::CharacterizationManager::releaseIns();
}

}  // namespace
