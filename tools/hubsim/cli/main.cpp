// hubsim: a simulated hub on a pseudo-terminal.
//   hubsim --family kova --pty --sensors 1-17 --rate 120 --hub-version 1.0.2.0 --fail loss=5 --seed 7
#include <algorithm>
#include <array>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <chrono>
#include <sstream>
#include <string>
#include <thread>

#include "tools/fwbundle/fwbundle.h"
#include "tools/hubsim/hub.h"
#include "tools/hubsim/ptylink.h"
#include "tools/hubsim/udplink.h"
#include "tools/performer/performer.h"

#include <poll.h>
#include <unistd.h>
#include <memory>
#include <vector>

namespace {

// Runs one or more simulated hubs from the command line and steers them with lines from stdin.
// main first reads the options into one shared Config plus a record for each --udp hub, then
// settles what depends on several options, and only then builds the hubs. With --udp a UdpLink
// serves them; otherwise --pty is required and a PtyLink serves a single Hub, which joinOverUdp
// can follow up with a networked one after "unplug". The loops that read stdin all test this flag,
// which the signal handler sets.
volatile std::sig_atomic_t gStop = 0;
// Only sets the flag, since printing or stopping a link is not allowed in a signal handler; the
// loops do the orderly shutdown once they see it.
void onSignal(int)
{
    gStop = 1;
}

// Goes to stderr for a wrong command line and to stdout for --help, where the text is the
// requested result.
void usage(std::FILE* to = stderr)
{
    // The text is itself the format string, so a literal percent sign in it must be written twice.
    std::fprintf(to,
        "usage: hubsim [--family kova|legacy] (--pty | --udp ADDR [--fail M]... [--streaming]...)\n"
        "              [--sensors 1-17] [--rate HZ] [--frames-per-datagram N] [--host-port P]\n"
        "              [--legacy-query-only] [--silent-queries N]\n"
        "              [--hub-version A.B.C.D] [--boot-version A.B.C.D] [--fail MODE[=V][@CMD]]...\n"
        "              [--answer CMD=B8,B9,B10] [--router NAME] [--router-password-env VAR]\n"
        "              [--router-file FILE] [--join-address ADDR] [--join-delay MS]\n"
        "              [--host TEXT] [--identity ABCDE:N] [--seed N] [--duration S] [--quiet]\n"
        "              [--readiness-ms MS] [--error-reports N]\n"
        "              [--performer [--heading DEG] [--mount-deg DEG]] [--pose P]\n"
        "              [--bundle FILE] [--key-bytes HEX8] [--sensor-app-version [ID=]A.B.C.D]...\n"
        "              [--sensor-boot-version [ID=]A.B.C.D]...\n"
        "              [--compass-offset X,Y,Z] [--compass-soft E0,E1,E2[@AX,AY,AZ,DEG]]\n"
        "              [--compass-field B] [--compass-noise SIGMA] [--compass-rate HZ]\n"
        "--sensors defaults to 1-17, with --performer to the performer's full body.\n"
        "modes: no-ack first-no-ack no-answer ack-refuse answer-refuse notice empty-list\n"
        "       delay=MS stall disconnect garbage=P loss=P[:ID] duplicate=P[:ID] bad-crc=P[:ID]\n"
        "       error-report (\":ID\" limits a motion failure to that sensor)\n"
        "       silent=MS return=MS record-split no-record (network hubs)\n"
        "       fw-cut=P[@hub-boot|hub-app|sensor-boot|sensor-app] (link closes at P %% of an\n"
        "       image's blocks) fw-stall=key|begin|block|take-over|48|versions|39 (silent\n"
        "       from that step on) fw-refuse=ID:boot|app[xN] (a sensor refuses take-over)\n"
        "--bundle: the firmware sink installs an image only when it deciphers (with the\n"
        "key it issued, whose bytes 0, 2, 4, 6 are --key-bytes, default 5A3C96E1) to that\n"
        "bundle's image. --pose tumble turns every sensor through all orientations (no\n"
        "performer needed); compass samples are offset + S R^T B + noise.\n"
        "Options after --udp ADDR (--fail, --streaming, --identity) apply to that hub only.\n"
        "stdin takes control lines (with --udp they go to every hub):\n"
        "  pose T|A|S|steady|walk|jump   the performer's motion from the next sample on\n"
        "  pose T|A DEG               T or A with the arms DEG below the horizontal\n"
        "                             (negative: above; -90 to 90)\n"
        "  pose S DEG                 S with the thighs DEG forward (0 to 90)\n"
        "  pose tumble                every sensor turns through all orientations\n"
        "  fail MODE[=V][@CMD]        adds a failure mode\n"
        "  heal [MODE[@CMD]]          removes that failure mode (all when none is named)\n"
        "  correct-fail ID,ID...|-  outcome of the next sensor-correction round not yet\n"
        "                           queued; later rounds pass\n"
        "  disconnect               the hub goes away\n"
        "  unplug                   (--pty) closes the pseudo-terminal; a hub whose stored\n"
        "                           router is in the air with its password and that has a\n"
        "                           host address then joins over UDP from --join-address\n"
        "                           after --join-delay (default 500 ms)\n"
        "--router-file: one router per line, tab-separated NAME LEVEL CHANNEL open|secured\n"
        "[PASSWORD]; it replaces the three built-in routers. Passwords never go on the\n"
        "command line: they come from that file or the environment.\n"
        "With --udp, also \"silent N\" and \"return N\" (hub index from 0).\n"
        "--help prints this text.\n");
}

// After "unplug": joins the stored router when the hub can and serves its UDP side towards
// the stored host until stdin closes or a signal comes; else stays off the network.
// Binds the link, logging its lines to stdout unless quiet; says why it could not.
bool openLink(hubsim::UdpLink& link, bool quiet)
{
    // Set before open so that lines logged while binding are printed too. Each line is flushed
    // because stdout is block-buffered when it goes to a pipe.
    if (!quiet)
        link.setLogger([](const std::string& line) {
            std::printf("%s\n", line.c_str());
            std::fflush(stdout);
        });
    std::string error;
    if (!link.open(&error)) {
        std::fprintf(stderr, "hubsim: cannot bind: %s\n", error.c_str());
        return false;
    }
    return true;
}

// Works on a fresh UdpLink with its own hub built from base; the old hub is only asked for its
// stored network data. Returns the exit code for main: 1 if the link cannot be bound, otherwise 0.
// --duration plays no part here.
int joinOverUdp(const hubsim::Hub& hub, const hubsim::Config& base, const std::string& address, int delayMs,
    int hostPort, bool quiet)
{
    std::string host;
    // Without an address to join from, the hub is not even asked. Otherwise canJoin decides and
    // supplies the host that the new hub will talk to.
    if (address.empty() || !hub.canJoin(&host)) {
        std::printf("unplugged: stays off the network\n");
        std::fflush(stdout);
        // Input is read and thrown away here, so the process stays alive until its stdin closes,
        // but control lines have no effect.
        while (!gStop) {
            char buf[256];
            const ssize_t n = ::read(0, buf, sizeof buf);
            if (n <= 0)
                break;
        }
        return 0;
    }
    // A negative --join-delay counts as no delay.
    std::this_thread::sleep_for(std::chrono::milliseconds(std::max(0, delayMs)));
    hubsim::UdpHubSetup setup;
    setup.address = address;
    setup.config = base;
    // Router name, password and host come from the hub that was unplugged and replace whatever the
    // command line had put into base.
    setup.config.routerName = hub.routerName();
    setup.config.routerPassword = hub.routerPassword();
    setup.config.hostAddress = host;
    setup.joinHost = true;
    std::vector<hubsim::UdpHubSetup> setups;
    setups.push_back(std::move(setup));
    hubsim::UdpLink link(std::move(setups), uint16_t(hostPort));
    if (!openLink(link, quiet))
        return 1;
    std::printf("joined %s towards %s\n", address.c_str(), host.c_str());
    std::fflush(stdout);
    link.start();
    std::string pending;
    while (!gStop) {
        pollfd p{0, POLLIN, 0};
        // Waits at most 20 ms, so the stop flag is looked at often. A poll interrupted by a signal
        // returns -1 and takes the same way back to the loop condition.
        if (::poll(&p, 1, 20) <= 0)
            continue;
        char buf[256];
        const ssize_t n = ::read(0, buf, sizeof buf);
        // End of input ends the simulation here, unlike in the loops of main, which go on without
        // stdin.
        if (n <= 0)
            break;
        pending.append(buf, size_t(n));
        // A read may end in the middle of a line or hold several. With "pose T\nhe" the first line
        // is handled and erased, and "he" waits for the next read to complete it.
        for (size_t nl; (nl = pending.find('\n')) != std::string::npos; pending.erase(0, nl + 1)) {
            const std::string line = pending.substr(0, nl);
            std::string why;
            if (!line.empty()) {
                // Controls go to the link's own hub, the only one it has. The reply line starts
                // with '*' and repeats the command, or with '!' and gives the reason for the
                // refusal.
                const bool ok = hubsim::applyControl(link.hub(0), line, &why);
                std::printf("%c %s\n", ok ? '*' : '!', ok ? line.c_str() : why.c_str());
            }
            std::fflush(stdout);
        }
    }
    link.stop();
    std::printf("hubsim: done\n");
    return 0;
}

} // namespace

// Returns 2 for a command line that cannot be used, 1 when a link cannot be opened and 0
// otherwise.
int main(int argc, char** argv)
{
    hubsim::Config cfg;
    cfg.sensors = hubsim::makeSensors("1-17");
    hubsim::wire::parseVersion("1.0.0.0", cfg.boot);
    hubsim::wire::parseVersion("1.0.2.0", cfg.app);
    cfg.routers = {{"VexoLab", 6, -48, 1}, {"Studio-2G", 11, -70, 1}, {"Guest", 1, -88, 0}};
    bool pty = false, quiet = false, sensorsGiven = false;
    // Keeps what was given after one --udp until all options are read. It is merged into a copy of
    // cfg later, so shared options such as --rate reach every hub wherever they stand on the
    // command line.
    struct UdpHubArgs {
        std::string address;
        std::vector<hubsim::Failure> failures;
        bool streaming = false;
        // identity has no starting value, so it may be copied only when this is set.
        bool identitySet = false;
        char identity[5];
        uint32_t identityNumber = 0;
    };
    std::vector<UdpHubArgs> udpHubs;
    int framesPerDatagram = 1;
    bool withPerformer = false;
    performer::Config performerConfig;
    std::string startPose;
    int hostPort = 7009;
    double duration = 0;
    std::string joinAddress;
    int joinDelayMs = 500;
    // (application?, "[ID=]A.B.C.D"), applied once the sensors are known.
    std::vector<std::pair<bool, std::string>> sensorVersions;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Takes the following argument as the value and moves i past it, whatever it looks like:
        // "--rate --pty" uses "--pty" as the rate. If nothing follows, the program ends with code
        // 2, so callers need no check.
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) {
                usage();
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--help" || a == "-h") {
            usage(stdout);
            return 0;
        }
        if (a == "--family") {
            const std::string f = next();
            if (f == "kova")
                cfg.family = hubsim::Family::Kova;
            else if (f == "legacy")
                cfg.family = hubsim::Family::Legacy;
            else {
                usage();
                return 2;
            }
        } else if (a == "--pty") {
            pty = true;
        } else if (a == "--udp") {
            // Opens a new record; the --streaming, --fail and --identity options that follow go to
            // back(), which is this hub until the next --udp.
            udpHubs.push_back({});
            udpHubs.back().address = next();
        } else if (a == "--streaming") {
            // Before the first --udp the option goes into cfg, which is copied for every hub;
            // after one it belongs to that hub alone. --fail and --identity follow the same rule.
            if (udpHubs.empty())
                cfg.streamAtStart = true;
            else
                udpHubs.back().streaming = true;
        } else if (a == "--frames-per-datagram") {
            // atoi gives 0 for text that is not a number, so the lower limit of 1 also covers
            // that.
            framesPerDatagram = std::max(1, std::atoi(next().c_str()));
        } else if (a == "--host-port") {
            hostPort = std::atoi(next().c_str());
        } else if (a == "--legacy-query-only") {
            cfg.legacyQueryOnly = true;
        } else if (a == "--silent-queries") {
            cfg.silentQueries = std::atoi(next().c_str());
        } else if (a == "--sensors") {
            cfg.sensors = hubsim::makeSensors(next());
            sensorsGiven = true;
        } else if (a == "--rate") {
            cfg.dataFrequency = uint32_t(std::strtoul(next().c_str(), nullptr, 10));
        } else if (a == "--hub-version" || a == "--boot-version") {
            hubsim::wire::Version v;
            if (!hubsim::wire::parseVersion(next(), v)) {
                std::fprintf(stderr, "hubsim: bad version\n");
                return 2;
            }
            (a == "--hub-version" ? cfg.app : cfg.boot) = v;
        } else if (a == "--fail") {
            hubsim::Failure f{};
            const std::string text = next();
            if (!hubsim::parseFailure(text, f)) {
                std::fprintf(stderr, "hubsim: unknown failure mode %s\n", text.c_str());
                return 2;
            }
            if (udpHubs.empty())
                cfg.failures.push_back(f);
            else
                udpHubs.back().failures.push_back(f);
        } else if (a == "--answer") {
            const std::string text = next();
            const auto eq = text.find('=');
            unsigned b8, b9, b10;
            // Everything before the first '=' is the command's key, and exactly three
            // comma-separated numbers must follow it. "X=1,0,0" stores 1, 0, 0 under "X".
            if (eq == std::string::npos ||
                std::sscanf(text.c_str() + eq + 1, "%u,%u,%u", &b8, &b9, &b10) != 3) {
                usage();
                return 2;
            }
            cfg.answers[text.substr(0, eq)] = {uint8_t(b8), uint8_t(b9), uint8_t(b10)};
        } else if (a == "--router") {
            cfg.routerName = next();
        } else if (a == "--router-password-env") {
            // Taken from the environment so that it never shows in a process list.
            const char* v = std::getenv(next().c_str());
            cfg.routerPassword = v ? v : "";
        } else if (a == "--router-file") {
            const std::string path = next();
            std::ifstream in(path, std::ios::binary);
            std::stringstream text;
            text << in.rdbuf();
            std::string error;
            // The stream is tested after the read, so a file that could not be opened ends up here
            // with error still empty. That is how the message below tells an unreadable file from
            // one that the parser refused. The joined "cannot read" string lives until fprintf has
            // returned, so its c_str() stays valid.
            if (!in || !hubsim::parseRouterFile(text.str(), cfg.routers, cfg.routerPasswords, &error)) {
                std::fprintf(stderr, "hubsim: %s\n", error.empty() ? ("cannot read " + path).c_str() : error.c_str());
                return 2;
            }
        } else if (a == "--join-address") {
            joinAddress = next();
        } else if (a == "--join-delay") {
            joinDelayMs = std::atoi(next().c_str());
        } else if (a == "--identity") {
            // Five characters, a colon and a number: VXHUB:100001.
            const std::string text = next();
            // Seven characters is the shortest form: five letters, the colon and one digit, as in
            // "ABCDE:1".
            if (text.size() < 7 || text[5] != ':') {
                usage();
                return 2;
            }
            char* letters = udpHubs.empty() ? cfg.identity : udpHubs.back().identity;
            // Exactly five bytes without a terminating zero, so identity must not be handled as a
            // C string.
            std::memcpy(letters, text.data(), 5);
            const uint32_t number = uint32_t(std::strtoul(text.c_str() + 6, nullptr, 10));
            if (udpHubs.empty())
                cfg.identityNumber = number;
            else {
                udpHubs.back().identitySet = true;
                udpHubs.back().identityNumber = number;
            }
        } else if (a == "--host") {
            cfg.hostAddress = next();
        } else if (a == "--seed") {
            cfg.seed = std::strtoull(next().c_str(), nullptr, 10);
        } else if (a == "--duration") {
            duration = std::strtod(next().c_str(), nullptr);
        } else if (a == "--readiness-ms") {
            cfg.readinessDelayMs = std::atoi(next().c_str());
        } else if (a == "--error-reports") {
            cfg.errorReports = std::atoi(next().c_str());
        } else if (a == "--performer") {
            withPerformer = true;
        } else if (a == "--heading") {
            performerConfig.headingDeg = std::strtod(next().c_str(), nullptr);
        } else if (a == "--mount-deg") {
            performerConfig.mountDeg = std::strtod(next().c_str(), nullptr);
        } else if (a == "--pose") {
            startPose = next();
            // Parsed only to refuse a bad pose at once; the result is dropped. The text is kept
            // and sent later as a "pose" control line, the same way as one typed on stdin.
            hubsim::PerformerPose p;
            if (!hubsim::parsePerformerPose(startPose, p)) {
                std::fprintf(stderr, "hubsim: unknown pose %s\n", startPose.c_str());
                return 2;
            }
        } else if (a == "--bundle") {
            const std::string path = next();
            // Held by a shared_ptr so that the images need not be duplicated when cfg is copied
            // for several hubs.
            auto contents = std::make_shared<fwbundle::Contents>();
            std::string error;
            if (!fwbundle::readFile(path, *contents, &error)) {
                std::fprintf(stderr, "hubsim: bundle %s refused: %s\n", path.c_str(), error.c_str());
                return 2;
            }
            cfg.bundle = std::move(contents);
        } else if (a == "--key-bytes") {
            if (!hubsim::parseKeyBytes(next(), cfg.keyBytes)) {
                std::fprintf(stderr, "hubsim: --key-bytes takes eight hexadecimal digits\n");
                return 2;
            }
        } else if (a == "--sensor-app-version" || a == "--sensor-boot-version") {
            // Only collected here, because a later --sensors or --performer can still replace the
            // sensor list.
            sensorVersions.push_back({a == "--sensor-app-version", next()});
        } else if (a == "--compass-offset") {
            auto& o = cfg.compass.offset;
            if (std::sscanf(next().c_str(), "%lf,%lf,%lf", &o[0], &o[1], &o[2]) != 3) {
                usage();
                return 2;
            }
        } else if (a == "--compass-soft") {
            std::array<double, 3> e{1, 1, 1};
            double ax = 0, ay = 0, az = 1, deg = 0;
            const std::string text = next();
            const int n =
                std::sscanf(text.c_str(), "%lf,%lf,%lf@%lf,%lf,%lf,%lf", &e[0], &e[1], &e[2], &ax, &ay, &az, &deg);
            // Three numbers give the factors alone, with the axis left at 0,0,1 and the angle at
            // 0; seven give the axis and angle too. A count in between, such as 5 from
            // "1,1,1@0,1", is refused.
            if (n != 3 && n != 7) {
                usage();
                return 2;
            }
            cfg.compass.setSoftIron(e, ax, ay, az, deg);
        } else if (a == "--compass-field") {
            cfg.compass.field = std::strtod(next().c_str(), nullptr);
        } else if (a == "--compass-noise") {
            cfg.compass.noise = std::strtod(next().c_str(), nullptr);
        } else if (a == "--compass-rate") {
            cfg.compass.rate = std::atoi(next().c_str());
        } else if (a == "--quiet") {
            quiet = true;
        } else {
            usage();
            return 2;
        }
    }
    // Done after the option loop because it needs the final --rate and has to know whether
    // --sensors was given anywhere on the line.
    if (withPerformer) {
        // The standard script at the hub's sample rate; each motion frame carries two
        // samples. A --pose holds that pose from the start.
        performerConfig.hz = double(cfg.dataFrequency ? cfg.dataFrequency : 120);
        // The performer's rate is the hub's data frequency, or 120 when that is 0.
        auto script = std::make_shared<performer::Performer>(performerConfig);
        script->standardScript();
        // without --sensors the hub carries the performer's full body
        if (!sensorsGiven) {
            // Replaces the default 1-17 list. This must come before the versions are applied
            // below, since makeSensors builds a new list and would discard them.
            std::vector<int> ids;
            for (const performer::Sensor& s : script->sensors())
                ids.push_back(s.id);
            cfg.sensors = hubsim::makeSensors(ids);
        }
        cfg.performer = std::move(script);
    }
    for (const auto& [app, text] : sensorVersions) {
        const auto eq = text.find('=');
        const std::string versionText = eq == std::string::npos ? text : text.substr(eq + 1);
        const int only = eq == std::string::npos ? 0 : std::atoi(text.substr(0, eq).c_str());
        hubsim::wire::Version v;
        if (!hubsim::wire::parseVersion(versionText, v) || (eq != std::string::npos && (only < 1 || only > 255))) {
            std::fprintf(stderr, "hubsim: bad sensor version %s\n", text.c_str());
            return 2;
        }
        for (auto& s : cfg.sensors)
            if (!only || s.id == only)
                (app ? s.app : s.boot) = v;
    }
    const std::string startControl = startPose.empty() ? std::string() : "pose " + startPose;
    // Tested before pty, so --udp wins when both are given.
    if (!udpHubs.empty()) {
        std::vector<hubsim::UdpHubSetup> setups;
        for (size_t i = 0; i < udpHubs.size(); ++i) {
            hubsim::UdpHubSetup setup;
            setup.address = udpHubs[i].address;
            setup.config = cfg;
            // Gives each hub its own random sequence and number: --seed 7 with three hubs runs
            // them with 7, 8 and 9. The identity number counts up in the same way unless the hub
            // has its own --identity.
            setup.config.seed = cfg.seed + i;
            setup.config.identityNumber = cfg.identityNumber + uint32_t(i);
            // Added after the failures copied from cfg, so a hub has the shared ones and its own.
            for (const auto& f : udpHubs[i].failures)
                setup.config.failures.push_back(f);
            if (udpHubs[i].streaming)
                setup.config.streamAtStart = true;
            if (udpHubs[i].identitySet) {
                std::memcpy(setup.config.identity, udpHubs[i].identity, 5);
                setup.config.identityNumber = udpHubs[i].identityNumber;
            }
            setup.framesPerDatagram = framesPerDatagram;
            setups.push_back(std::move(setup));
        }
        hubsim::UdpLink link(std::move(setups), uint16_t(hostPort));
        // The pose is set before the link is opened and started, so the first samples already show
        // it.
        if (!startControl.empty())
            for (size_t h = 0; h < link.hubCount(); ++h)
                hubsim::applyControl(link.hub(h), startControl);
        if (!openLink(link, quiet))
            return 1;
        std::signal(SIGINT, onSignal);
        std::signal(SIGTERM, onSignal);
        // Printed only after binding has succeeded, and flushed so that a program reading the pipe
        // gets it at once.
        std::printf("UDP ready %zu\n", link.hubCount());
        std::fflush(stdout);
        link.start();
        const int64_t start = hubsim::UdpLink::nowMs();
        std::string pending;
        bool stdinOpen = true;
        // A duration of 0 or less means no limit. Fractions count: 1.5 becomes 1500 ms.
        while (!gStop && (duration <= 0 || hubsim::UdpLink::nowMs() - start < int64_t(duration * 1000))) {
            pollfd p{0, POLLIN, 0};
            // Once stdin has closed, poll would report it at once every time and the loop would
            // spin; so it is skipped and the sleep takes over its 20 ms wait.
            if (!stdinOpen || ::poll(&p, 1, 20) <= 0) {
                if (!stdinOpen)
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                continue;
            }
            char buf[256];
            const ssize_t n = ::read(0, buf, sizeof buf);
            if (n <= 0) {
                // The hubs keep running without input until a signal comes or the duration is
                // over, so stdin may be /dev/null.
                stdinOpen = false;
                continue;
            }
            pending.append(buf, size_t(n));
            for (size_t nl; (nl = pending.find('\n')) != std::string::npos; pending.erase(0, nl + 1)) {
                const std::string line = pending.substr(0, nl);
                unsigned idx = 0;
                char word[16] = {0};
                // The width 15 leaves room for the terminating zero in word. "silent 1" matches
                // both fields; "pose T 30" stops at the letter and is treated as an ordinary
                // control below.
                if (std::sscanf(line.c_str(), "%15s %u", word, &idx) == 2 &&
                    (std::strcmp(word, "silent") == 0 || std::strcmp(word, "return") == 0)) {
                    if (idx < link.hubCount())
                        link.setSilent(idx, std::strcmp(word, "silent") == 0);
                    std::printf("* %s %u\n", word, idx);
                } else if (!line.empty()) {
                    // Any other control goes to every hub.
                    std::string error;
                    bool ok = true;
                    // Stops at the first hub that refuses the line, so the reason printed is that
                    // hub's and the hubs after it do not get the line.
                    for (size_t h = 0; h < link.hubCount() && ok; ++h)
                        ok = hubsim::applyControl(link.hub(h), line, &error);
                    if (ok)
                        std::printf("* %s\n", line.c_str());
                    else
                        std::printf("! %s\n", error.c_str());
                }
                std::fflush(stdout);
            }
        }
        link.stop();
        std::printf("hubsim: done\n");
        return 0;
    }
    if (!pty) {
        usage();
        return 2;
    }
    // Declared before the link that works on it, so it is destroyed after the link.
    hubsim::Hub hub(cfg);
    if (!startControl.empty())
        hubsim::applyControl(hub, startControl);
    if (!quiet)
        hub.setLogger([](const std::string& line) {
            std::printf("%s\n", line.c_str());
            std::fflush(stdout);
        });
    hubsim::PtyLink link(hub);
    // errno is read straight after the failure, before another call can change it.
    if (!link.open()) {
        std::fprintf(stderr, "hubsim: cannot open a pseudo-terminal: %s\n", std::strerror(errno));
        return 1;
    }
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    // Tells the user, or a program reading stdout, which device to open; flushed so that it does
    // not sit in the buffer of a pipe.
    std::printf("PTY %s\n", link.slavePath().c_str());
    std::fflush(stdout);
    link.start();
    const int64_t start = hubsim::PtyLink::nowMs();
    std::string pendingLines;
    bool stdinLive = true;
    // Same scheme as the UDP loop: waits of 20 ms, and a closed stdin does not end the run.
    while (!gStop && (duration <= 0 || hubsim::PtyLink::nowMs() - start < int64_t(duration * 1000))) {
        pollfd p{0, POLLIN, 0};
        if (!stdinLive || ::poll(&p, 1, 20) <= 0) {
            if (!stdinLive)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            continue;
        }
        char buf[256];
        const ssize_t n = ::read(0, buf, sizeof buf);
        if (n <= 0) {
            stdinLive = false;
            continue;
        }
        pendingLines.append(buf, size_t(n));
        for (size_t nl; (nl = pendingLines.find('\n')) != std::string::npos; pendingLines.erase(0, nl + 1)) {
            const std::string line = pendingLines.substr(0, nl);
            // continue still runs the erase in the loop header, so an empty line is removed and
            // cannot come up again.
            if (line.empty())
                continue;
            // Handled here and not by applyControl, because it ends the pseudo-terminal link
            // itself and not just a behaviour of the hub.
            if (line == "unplug") {
                std::printf("* unplug\n");
                std::fflush(stdout);
                // The link's thread closes the master; the host's end then hangs up.
                link.closeMaster();
                // Gives the link's thread time to act on closeMaster before stop ends it.
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                link.stop();
                // The signal handlers are already installed and keep working there. Leaving here
                // also skips the frame totals below.
                return joinOverUdp(hub, cfg, joinAddress, joinDelayMs, hostPort, quiet);
            }
            std::string error;
            if (hubsim::applyControl(hub, line, &error))
                std::printf("* %s\n", line.c_str());
            else
                std::printf("! %s\n", error.c_str());
            std::fflush(stdout);
        }
    }
    link.stop();
    // Counted after stop, when the link no longer sends. --quiet drops the line for each sensor
    // but not the totals.
    uint64_t sent = 0, dropped = 0;
    for (const auto& [id, c] : hub.sensorCounts()) {
        sent += c.sent;
        dropped += c.dropped;
        if (!quiet)
            std::printf("sensor %3u sent %llu dropped %llu corrupted %llu\n", unsigned(id),
                        (unsigned long long)c.sent, (unsigned long long)c.dropped, (unsigned long long)c.corrupted);
    }
    std::printf("hubsim: %llu motion frames sent, %llu dropped\n", (unsigned long long)sent,
                (unsigned long long)dropped);
    return 0;
}
