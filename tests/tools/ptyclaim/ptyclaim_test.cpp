#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "tools/ptyclaim/ptyclaim.h"

namespace {

// Another process takes a pair, lets its number go and stays alive: this process must not
// be handed that number, even though the kernel offers the lowest free one first.
TEST(PtyClaim, ANumberAnotherLiveProcessTookIsNotHandedOut)
{
    int toChild[2], fromChild[2];
    ASSERT_EQ(::pipe(toChild), 0);
    ASSERT_EQ(::pipe(fromChild), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(toChild[1]);
        ::close(fromChild[0]);
        int m = -1, s = -1;
        std::string path;
        if (!ptyclaim::open(&m, &s, &path))
            _exit(1);
        ::close(m);
        ::close(s);
        path += '\n';
        if (::write(fromChild[1], path.data(), path.size()) != ssize_t(path.size()))
            _exit(2);
        char c;
        (void)::read(toChild[0], &c, 1);  // until the parent is done
        _exit(0);
    }
    ::close(toChild[0]);
    ::close(fromChild[1]);
    std::string theirs;
    char c;
    while (::read(fromChild[0], &c, 1) == 1 && c != '\n')
        theirs += c;
    ASSERT_FALSE(theirs.empty());

    int m = -1, s = -1;
    std::string ours;
    ASSERT_TRUE(ptyclaim::open(&m, &s, &ours)) << std::strerror(errno);
    EXPECT_NE(ours, theirs);
    // This process may take its own number again.
    ::close(m);
    ::close(s);
    std::string again;
    ASSERT_TRUE(ptyclaim::open(&m, &s, &again));
    ::close(m);
    ::close(s);

    ::close(toChild[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

} // namespace
