// The folder of the user's local sockets: the runtime folder when it is the user's alone and
// the name fits, else a short folder of the user's own under /tmp; never one open to others.
#include "platform/process/socketfolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// A folder of its own for the test, removed with what was made in it.
class SocketFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/vs-sockfolder-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root_ = pattern;
        fallbackName_ = "vs-sockfolder-fallback-" + std::to_string(::getpid());
        fallback_ = "/tmp/" + fallbackName_ + "-" + std::to_string(::getuid());
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        if (runtime)
            savedRuntime_ = runtime;
        hadRuntime_ = runtime != nullptr;
    }

    void TearDown() override
    {
        for (auto it = made_.rbegin(); it != made_.rend(); ++it)
            ::rmdir(it->c_str());
        ::rmdir(fallback_.c_str());
        ::rmdir(root_.c_str());
        if (hadRuntime_)
            ::setenv("XDG_RUNTIME_DIR", savedRuntime_.c_str(), 1);
        else
            ::unsetenv("XDG_RUNTIME_DIR");
    }

    std::string makeFolder(const std::string& name, mode_t mode)
    {
        const std::string path = root_ + "/" + name;
        EXPECT_EQ(::mkdir(path.c_str(), 0700), 0) << path;
        EXPECT_EQ(::chmod(path.c_str(), mode), 0) << path;
        made_.push_back(path);
        return path;
    }

    std::string root_, fallbackName_, fallback_, savedRuntime_;
    bool hadRuntime_ = false;
    std::vector<std::string> made_;
};

TEST_F(SocketFolder, RuntimeFolderWhenPrivateAndShortElseAPrivateFolderOfTheUsersOwn)
{
    const std::string longName(100 - root_.size(), 'r');
    struct Case {
        const char* label;
        std::string runtime;  // empty: XDG_RUNTIME_DIR unset
        mode_t mode;
        std::size_t nameLength;
        bool runtimeTaken;
    };
    const Case cases[] = {
        {"private runtime folder", "run", 0700, 42, true},
        {"runtime folder open to others", "open", 0755, 42, false},
        {"runtime folder too long for the name", longName, 0700, 42, false},
        {"no runtime folder", "", 0, 42, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::string runtime;
        if (c.runtime.empty()) {
            ::unsetenv("XDG_RUNTIME_DIR");
        } else {
            runtime = makeFolder(c.runtime, c.mode);
            ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        }
        std::string why;
        const std::string folder = platform::privateSocketFolder(fallbackName_, c.nameLength, &why);
        EXPECT_EQ(folder, c.runtimeTaken ? runtime : fallback_) << why;
        EXPECT_LE(folder.size() + 1 + c.nameLength, platform::kMaxLocalSocketPath);
        struct stat st {
        };
        ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_uid, ::getuid());
        EXPECT_EQ(st.st_mode & 077, 0u);
        // A second process of the user's finds the same folder.
        EXPECT_EQ(platform::privateSocketFolder(fallbackName_, c.nameLength), folder);
    }
}

TEST_F(SocketFolder, AFallbackOpenToOthersOrNotAFolderIsRefusedWithTheReason)
{
    ::unsetenv("XDG_RUNTIME_DIR");
    ASSERT_EQ(::mkdir(fallback_.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(fallback_.c_str(), 0777), 0);
    std::string why;
    EXPECT_EQ(platform::privateSocketFolder(fallbackName_, 42, &why), std::string());
    EXPECT_EQ(why, fallback_ + " is open to other users");
    ASSERT_EQ(::rmdir(fallback_.c_str()), 0);
    ASSERT_EQ(::symlink(root_.c_str(), fallback_.c_str()), 0);
    why.clear();
    EXPECT_EQ(platform::privateSocketFolder(fallbackName_, 42, &why), std::string());
    EXPECT_EQ(why, fallback_ + " is a symbolic link, not a folder");
    ::unlink(fallback_.c_str());
}

// The folder every start must find depends on nothing of the environment; each way it can be
// refused is told by its kind, for the program to say in the user's language.
TEST_F(SocketFolder, TheFixedFolderIsTheSameWhateverTheEnvironmentAndSaysWhyItIsRefused)
{
    const std::string run = makeFolder("run", 0700);
    std::vector<std::pair<const char*, std::string>> saved;
    for (const char* name : {"TMPDIR", "HOME"})
        if (const char* v = std::getenv(name))
            saved.emplace_back(name, v);
    struct Env {
        const char* runtime;  // null: unset
        const char* tmp;
        const char* home;
    };
    const Env envs[] = {
        {run.c_str(), "/var/tmp", "/nonexistent"},
        {nullptr, nullptr, nullptr},
        {"/", root_.c_str(), root_.c_str()},
    };
    for (const Env& e : envs) {
        for (const auto& v :
            {std::make_pair("XDG_RUNTIME_DIR", e.runtime), std::make_pair("TMPDIR", e.tmp),
                std::make_pair("HOME", e.home)}) {
            if (v.second)
                ::setenv(v.first, v.second, 1);
            else
                ::unsetenv(v.first);
        }
        platform::FolderRefusal why;
        EXPECT_EQ(platform::fixedSocketFolder(fallbackName_, 42, &why), fallback_) << why.text();
    }
    for (const char* name : {"TMPDIR", "HOME"})
        ::unsetenv(name);
    for (const auto& v : saved)
        ::setenv(v.first, v.second.c_str(), 1);

    ASSERT_EQ(::chmod(fallback_.c_str(), 0750), 0);
    platform::FolderRefusal why;
    EXPECT_EQ(platform::fixedSocketFolder(fallbackName_, 42, &why), std::string());
    EXPECT_EQ(why.kind, platform::FolderRefusal::OpenToOthers);
    EXPECT_EQ(why.path, fallback_);
    ASSERT_EQ(::chmod(fallback_.c_str(), 0700), 0);
    EXPECT_EQ(platform::fixedSocketFolder(fallbackName_, platform::kMaxLocalSocketPath, &why), std::string());
    EXPECT_EQ(why.kind, platform::FolderRefusal::NameTooLong);
    ASSERT_EQ(::rmdir(fallback_.c_str()), 0);
    ASSERT_EQ(::symlink(run.c_str(), fallback_.c_str()), 0);
    EXPECT_EQ(platform::fixedSocketFolder(fallbackName_, 42, &why), std::string());
    EXPECT_EQ(why.kind, platform::FolderRefusal::Link);
    ASSERT_EQ(::unlink(fallback_.c_str()), 0);
    const int fd = ::open(fallback_.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    ::close(fd);
    EXPECT_EQ(platform::fixedSocketFolder(fallbackName_, 42, &why), std::string());
    EXPECT_EQ(why.kind, platform::FolderRefusal::NotAFolder);
    ::unlink(fallback_.c_str());
}

}  // namespace
