// The main job as run.sh runs it: the hubsim program on a pseudo-terminal, and
// wirecat --link starting the hub through the serial link and protocol.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

// Drives wirecat's link mode against a simulated hub and compares what the two programs report.
// Constructing Hubsim forks the simulator, sends its output to a temporary log and waits for the
// terminal path to appear there. A test passes that path to wirecat through run() and searches the
// captured text. The hub has to be stopped before its log is read for final figures; the
// destructor does so too when a test leaves early, and deletes the log.
const std::string kBin = std::string(VS_BINARY_DIR) + "/bin/";

std::string slurp(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

struct Hubsim {
    pid_t pid = -1;
    std::string log;
    std::string path;
    explicit Hubsim(const std::vector<std::string>& extra)
    {
        char name[] = "/tmp/hubsim-log-XXXXXX";
        const int fd = mkstemp(name);
        log = name;
        pid = fork();
        if (pid == 0) {
            dup2(fd, 1);
            dup2(fd, 2);
            std::vector<std::string> args{kBin + "hubsim", "--family", "kova", "--pty", "--sensors", "1-17",
                                          "--rate", "120", "--hub-version", "1.0.2.0", "--seed", "7"};
            args.insert(args.end(), extra.begin(), extra.end());
            std::vector<char*> argv;
            // The pointers lead into the strings of args, so args must not change from here until
            // execv.
            for (auto& a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            // Reached only if execv fails. _exit keeps the child from running the test program's
            // exit handlers and flushing its copied buffers.
            _exit(127);
        }
        ::close(fd);
        // Waits at most 200 x 25 ms, about 5 seconds. The line counts only once its newline is
        // there, so a half-written path is not taken. On a time-out path stays empty, which the
        // tests check first.
        for (int i = 0; i < 200 && path.empty(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
            const std::string text = slurp(log);
            const auto at = text.find("PTY ");
            const auto end = text.find('\n', at);
            if (at != std::string::npos && end != std::string::npos)
                path = text.substr(at + 4, end - at - 4);
        }
    }
    std::string stop()
    {
        // Lets stop() run twice, from a test and from the destructor. It also covers a failed
        // fork, where kill with -1 would signal all processes the user may signal.
        if (pid > 0) {
            kill(pid, SIGINT);
            int status = 0;
            // Waiting for the exit before reading the log makes sure that the simulator's last
            // output is in it.
            waitpid(pid, &status, 0);
            pid = -1;
        }
        return slurp(log);
    }
    ~Hubsim()
    {
        stop();
        unlink(log.c_str());
    }
};

std::string run(const std::string& cmd, int* status)
{
    std::string out;
    FILE* p = popen((cmd + " 2>&1").c_str(), "r");
    char buf[4096];
    size_t n;
    while (p && (n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    *status = p ? pclose(p) : -1;
    return out;
}

} // namespace

TEST(WirecatLink, StartsTheHubAndCountsItsMotion)
{
    Hubsim hub({"--fail", "loss=5"});
    ASSERT_FALSE(hub.path.empty()) << slurp(hub.log);
    int status = -1;
    const std::string out = run(kBin + "wirecat --link " + hub.path + " --kova-start --seconds 1", &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("start: 0 (success)"), std::string::npos) << out;
    EXPECT_NE(out.find("data frequency: 120 Hz"), std::string::npos) << out;
    EXPECT_NE(out.find("application 1.0.2.0"), std::string::npos) << out;
    EXPECT_NE(out.find("17 serials, 17 versions"), std::string::npos) << out;
    EXPECT_NE(out.find("second 1: 17 sensors"), std::string::npos) << out;
    EXPECT_NE(out.find("stop: 0 (success)"), std::string::npos) << out;
    const std::string log = hub.stop();
    EXPECT_NE(log.find("recv start"), std::string::npos) << log;
    EXPECT_NE(log.find("recv stop-transmission"), std::string::npos) << log;
    // What wirecat received is what the hub sent.
    const auto got = out.find("\nreceived ");
    const auto sent = log.find("hubsim: ");
    ASSERT_NE(got, std::string::npos);
    ASSERT_NE(sent, std::string::npos);
    // The offsets skip the search texts, 10 characters with the newline and 8; stoull then stops
    // at the first non-digit. The counts must agree with the loss option on.
    EXPECT_EQ(std::stoull(out.substr(got + 10)), std::stoull(log.substr(sent + 8))) << out << log;
}

TEST(WirecatLink, SilentHubEndsTheStartWithATimeOut)
{
    // A stalled hub still announces its terminal, so the port opens and it is the start command
    // that runs out of time.
    Hubsim hub({"--fail", "stall"});
    ASSERT_FALSE(hub.path.empty());
    int status = -1;
    const std::string out = run(kBin + "wirecat --link " + hub.path + " --kova-start --seconds 1", &status);
    EXPECT_NE(status, 0);
    EXPECT_NE(out.find("start: 3 (time-out)"), std::string::npos) << out;
}

TEST(WirecatLink, MissingPortIsReported)
{
    int status = -1;
    const std::string out = run(kBin + "wirecat --link /dev/vexo-no-such-port --kova-start", &status);
    EXPECT_NE(status, 0);
    EXPECT_NE(out.find("cannot open"), std::string::npos) << out;
}
