// Every program the tree builds (products, tools, benchmarks, test programs, fuzz targets),
// from the build's own list, run with --help as a user without a display would: it answers
// at once on standard output, exits 0, and writes nothing. Each runs with a home, XDG folders,
// temporary folder and working folder of its own in which nothing may be made, not even for
// a while (a tree made and removed again counts as written).
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// Runs the listed programs in a small pool of threads and collects one Answer for each. askForHelp
// forks the program into a process group of its own, reads both output streams through pipes until
// they end or the deadline passes, then merges a listing of its folders with inotify events to
// learn what it wrote. answered gives the verdict and describe words the failures, which are
// reported together. The threads share an atomic index; every run has its own folder and its own
// slot for the result.
extern char** environ;

namespace helptest {

// Longer than any program needs to print a text (sanitizer builds on a busy machine
// included); a program that starts its real work instead runs into it.
constexpr int kLimitSeconds = 60;

// status is the raw value from waitpid and means something only when started is true. written
// holds paths, some with a note appended, so it is meant for messages and not for opening files.
struct Answer {
    std::string program;
    bool started = false;
    bool timedOut = false;
    int status = 0;
    std::string out;
    std::string err;
    std::vector<std::string> written;
    double seconds = 0;
};

std::vector<std::string> listedPrograms()
{
    std::ifstream in(std::string(VS_BINARY_DIR) + "/programs.txt");
    std::vector<std::string> files;
    // A list that cannot be opened yields no lines, so the result is empty and the test stops at
    // its first assertion.
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            files.push_back(line);
    std::sort(files.begin(), files.end());
    return files;
}

bool isExecutable(const std::string& path)
{
    struct stat st;
    // The test for a regular file is needed because X_OK also succeeds on a directory that may be
    // searched.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::string makeFolder(const std::string& path)
{
    ::mkdir(path.c_str(), 0700);
    return path;
}

// Everything below `dir`, as paths.
void listTree(const std::string& dir, std::vector<std::string>& out)
{
    DIR* d = ::opendir(dir.c_str());
    if (!d)
        return;
    while (dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        const std::string path = dir + "/" + name;
        // A folder goes in before its contents; the cleanup at the end of the test relies on this
        // order.
        out.push_back(path);
        struct stat st;
        // lstat does not follow links, so a link to a folder is listed but not entered: the walk
        // cannot loop or leave the tree.
        if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            listTree(path, out);
    }
    ::closedir(d);
}

// The environment of a user without a display, with the folders under `root`.
std::vector<std::string> environmentUnder(const std::string& root)
{
    // The folder variables are dropped because they are added again below, and a name present
    // twice could still give the program the old value. The display variables are not put back.
    static const char* const kDropped[] = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "HOME", "TMPDIR",
        "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR", "VEXO_INSTANCE_FOLDER", "VEXO_TRACE_FILE",
        "VEXO_TEST_SCRIPT", "LocalServerName"};
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        // the test's own report and case choice are not the programs'
        if (name.rfind("GTEST_", 0) == 0)
            continue;
        // Whole names are compared, so dropping HOME leaves a variable such as HOMEPAGE alone.
        if (std::find_if(std::begin(kDropped), std::end(kDropped), [&](const char* d) { return name == d; }) !=
            std::end(kDropped))
            continue;
        env.push_back(entry);
    }
    env.push_back("HOME=" + root + "/home");
    env.push_back("XDG_CONFIG_HOME=" + root + "/config");
    env.push_back("XDG_DATA_HOME=" + root + "/data");
    env.push_back("XDG_CACHE_HOME=" + root + "/cache");
    env.push_back("XDG_STATE_HOME=" + root + "/state");
    env.push_back("XDG_RUNTIME_DIR=" + root + "/runtime");
    env.push_back("TMPDIR=" + root + "/tmp");
    return env;
}

// The parent of root must exist, since makeFolder creates one level, and root must belong to this
// call alone. A failed pipe or fork returns early with started still false.
Answer askForHelp(const std::string& program, const std::string& root)
{
    Answer a;
    a.program = program;
    makeFolder(root);
    for (const char* sub : {"home", "config", "data", "cache", "state", "runtime", "tmp", "cwd"})
        makeFolder(root + "/" + sub);
    // whatever the program makes directly in its folders, kept or not
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    // An event names its folder by watch descriptor only; this maps it back to a path.
    std::vector<std::pair<int, std::string>> watched;
    for (const char* sub : {"home", "config", "data", "cache", "state", "runtime", "tmp", "cwd"}) {
        const std::string folder = root + "/" + sub;
        // Watches start after the folders are made and before the fork, so the program's entries
        // are seen and the setup is not. IN_MOVED_TO catches a file renamed into place from
        // elsewhere.
        const int wd = watch >= 0 ? ::inotify_add_watch(watch, folder.c_str(), IN_CREATE | IN_MOVED_TO) : -1;
        if (wd >= 0)
            watched.emplace_back(wd, folder);
    }
    // Everything the child needs is prepared before the fork: other threads are running, and
    // allocating in the child could hang on a lock one of them held. envp points into these
    // strings, so env must stay unchanged until then.
    const std::vector<std::string> env = environmentUnder(root);
    std::vector<char*> envp;
    for (const std::string& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    const std::string cwd = root + "/cwd";
    char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>("--help"), nullptr};

    // Without O_CLOEXEC a program started by another worker could inherit these write ends and
    // delay the end of file here. dup2 clears the flag on the child's copies.
    int out[2], err[2];
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
        return a;
    const auto t0 = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setpgid(0, 0);
        const int null = ::open("/dev/null", O_RDONLY);
        // Exit status 126 stands for failed preparation and 127 for a failed execve. The parent
        // sees either as an ordinary exit status of a started program.
        if (null < 0 || ::dup2(null, 0) < 0 || ::dup2(out[1], 1) < 0 || ::dup2(err[1], 2) < 0 || ::chdir(cwd.c_str()))
            ::_exit(126);
        ::execve(program.c_str(), argv, envp.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    if (pid < 0) {
        ::close(out[0]);
        ::close(err[0]);
        return a;
    }
    a.started = true;
    const auto deadline = t0 + std::chrono::seconds(kLimitSeconds);
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    int open = 2;
    while (open > 0) {
        // Worked out anew each round, so a program that keeps printing a little cannot stretch the
        // limit.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            a.timedOut = true;
            break;
        }
        // An interrupted poll lands here; the next round waits for the time that remains.
        if (::poll(fds, 2, int(left.count())) < 0)
            continue;
        for (int i = 0; i < 2; ++i) {
            // POLLHUP counts too: a closed pipe may report nothing else, and the read below must
            // then see the end of file.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char buf[4096];
            const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                (i == 0 ? a.out : a.err).append(buf, size_t(n));
            } else {
                ::close(fds[i].fd);
                // poll ignores a negative descriptor, and the closing loop below skips it.
                fds[i].fd = -1;
                --open;
            }
        }
    }
    // A program past its limit has to be killed before waitpid, which would otherwise wait for it.
    // The negative number addresses its whole group.
    if (a.timedOut)
        ::kill(-pid, SIGKILL);
    ::waitpid(pid, &a.status, 0);
    // the program's children, if it left any behind
    ::kill(-pid, SIGKILL);
    for (pollfd& f : fds)
        if (f.fd >= 0)
            ::close(f.fd);
    a.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // What still exists is listed first, so the event loop can tell kept from removed: a file left
    // in tmp is already here, while one deleted again is added with its note.
    listTree(root, a.written);
    if (watch >= 0) {
        alignas(inotify_event) char events[16384];
        // The descriptor is non-blocking, so read fails once the queue is empty and the loop ends.
        for (ssize_t n; (n = ::read(watch, events, sizeof events)) > 0;) {
            for (ssize_t at = 0; at < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(events + at);
                // Records vary in length: len counts the name with its padding. A 16-byte header
                // and a name padded to 16 bytes move the position by 32.
                at += ssize_t(sizeof(inotify_event) + e->len);
                const auto folder = std::find_if(watched.begin(), watched.end(),
                    [e](const std::pair<int, std::string>& w) { return w.first == e->wd; });
                // Events without a name, such as a queue overflow, give no path to report.
                if (folder == watched.end() || !e->len)
                    continue;
                const std::string path = folder->second + "/" + e->name;
                if (std::find(a.written.begin(), a.written.end(), path) == a.written.end())
                    a.written.push_back(path + " (made, then removed)");
            }
        }
        ::close(watch);
    }
    // the folders made here are not the program's doing
    a.written.erase(
        std::remove_if(a.written.begin(), a.written.end(),
            [&](const std::string& p) {
                // Just the eight folders themselves match; anything inside them, or beside them in
                // root, stays in the list.
                for (const char* sub : {"home", "config", "data", "cache", "state", "runtime", "tmp", "cwd"})
                    if (p == root + "/" + sub)
                        return true;
                return false;
            }),
        a.written.end());
    return a;
}

// A help text says how the program is called: our programs' "usage:" line, or the help of
// Google Test or Google Benchmark, which name their own flags.
bool looksLikeHelp(const std::string& text)
{
    std::string lower(text);
    // Taken as unsigned char because tolower is undefined for negative values other than EOF.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return lower.find("usage:") != std::string::npos || text.find("--gtest_list_tests") != std::string::npos ||
        text.find("--benchmark_list_tests") != std::string::npos;
}

std::string describe(const Answer& a)
{
    std::string s = a.program + ": ";
    if (!a.started)
        return s + "could not be started";
    // The timeout is named first, since the status then shows our own SIGKILL and would read as a
    // crash.
    if (a.timedOut)
        s += "still running after " + std::to_string(kLimitSeconds) + " s; ";
    else if (WIFSIGNALED(a.status))
        s += "ended by signal " + std::to_string(WTERMSIG(a.status)) + "; ";
    else if (WEXITSTATUS(a.status) != 0)
        s += "exit status " + std::to_string(WEXITSTATUS(a.status)) + "; ";
    if (a.out.empty())
        s += "nothing on standard output; ";
    else if (!looksLikeHelp(a.out))
        s += "standard output is no help text (\"" + a.out.substr(0, 80) + "\"); ";
    if (!a.written.empty())
        s += "wrote " + a.written.front() + (a.written.size() > 1 ? " and more" : "") + "; ";
    if (!a.err.empty())
        s += "standard error: " + a.err.substr(0, 300);
    return s;
}

bool answered(const Answer& a)
{
    // Text on standard error does not fail a program; describe merely quotes it.
    return a.started && !a.timedOut && WIFEXITED(a.status) && WEXITSTATUS(a.status) == 0 && looksLikeHelp(a.out) &&
        a.written.empty();
}

}  // namespace helptest

using namespace helptest;

TEST(ProgramHelp, EveryProgramAnswersHelpAtOnceWithoutADisplayAndWritesNothing)
{
    const std::vector<std::string> listed = listedPrograms();
    ASSERT_FALSE(listed.empty()) << "no programs.txt in " << VS_BINARY_DIR;
    std::vector<std::string> programs, unbuilt;
    for (const std::string& p : listed)
        (isExecutable(p) ? programs : unbuilt).push_back(p);
    // this program is built, whatever else is
    ASSERT_FALSE(programs.empty());

    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/vs-help-XXXXXX";
    // mkdtemp writes the final name over the X's, so it needs the string's own buffer.
    const char* made = ::mkdtemp(&pattern[0]);
    ASSERT_NE(made, nullptr);
    const std::string base = made;

    // Sized before the threads start: each writes to different elements, so no lock is needed and
    // nothing moves.
    std::vector<Answer> answers(programs.size());
    std::atomic<size_t> next{0};
    // hardware_concurrency may return 0, which becomes one worker; 16 cores give four.
    const unsigned workers = std::max(1u, std::min(4u, std::thread::hardware_concurrency()));
    std::vector<std::thread> pool;
    for (unsigned w = 0; w < workers; ++w)
        pool.emplace_back([&] {
            // The atomic increment hands an index to one worker only. Each worker stops at its
            // first index past the end: 10 programs and 4 workers leave next at 14.
            for (size_t i = next++; i < programs.size(); i = next++)
                answers[i] = askForHelp(programs[i], base + "/" + std::to_string(i));
        });
    for (std::thread& t : pool)
        t.join();

    std::string failures;
    for (const Answer& a : answers)
        if (!answered(a))
            failures += describe(a) + "\n";
    EXPECT_EQ(failures, "");
    std::printf("%zu programs answered --help; %zu listed but not built\n", programs.size(), unbuilt.size());

    std::vector<std::string> left;
    listTree(base, left);
    // Backwards, contents come before their folder, so each folder is empty when its turn comes.
    for (auto it = left.rbegin(); it != left.rend(); ++it)
        ::remove(it->c_str());
    ::rmdir(base.c_str());
}
