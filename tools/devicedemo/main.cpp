// devicedemo --port PATH [--family kova|legacy] [--seconds N] [--gyro G]
// Opens a hub through SerialportEquipment and its helper, starts the capture, prints every
// result and the per-sensor rates once a second, and stops the capture on exit (the end of
// the time or Ctrl-C).
#include <QCoreApplication>
#include <QTimer>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "zucore/comm/kovahelper.h"
#include "zucore/comm/legacyhelper.h"
#include "zucore/comm/requireresult.h"
#include "zucore/comm/serialportequipment.h"

using namespace zucore::comm;

namespace {

// The signal handler does nothing but set this flag. The timer in main polls it every 250 ms, so
// printing and the stop command run in ordinary code, not inside a signal handler.
std::atomic<bool> gInterrupted{false};
void onSignal(int)
{
    gInterrupted = true;
}

// Codes without a case here, 1 to 3 among them, come out as "other".
const char* codeText(int code)
{
    switch (code) {
    case 0: return "success";
    case 4: return "link not opened";
    case 5: return "acknowledgement refused";
    case 6: return "answer refused";
    case 7: return "no answer in time";
    case 8: return "link failure";
    case 9: return "event notice instead";
    case 10: return "no items / list sent";
    case 11: return "hub restarted";
    default: return "other";
    }
}

// The caller picks the stream: stdout when help was asked for, stderr when the arguments are
// wrong.
void usage(std::FILE* to)
{
    std::fprintf(to,
        "usage: devicedemo --port PATH [--family kova|legacy] [--seconds N] [--gyro G]\n"
        "Opens the hub on the serial port or pseudo-terminal PATH, starts its capture and\n"
        "prints every result, the hub's identity and sensors and, once a second, the\n"
        "per-sensor rates; stops the capture after N seconds (default 5) or at Ctrl+C.\n"
        "  --family  the hub's protocol (default kova)\n"
        "  --gyro    the gyroscope mode a Kova hub captures with (default 0)\n"
        "  --help    prints this text\n");
}

// Receives both the command results and the motion data. The device holds a plain pointer to it,
// so it must outlive the device's use of it: main detaches the async side and deletes the device
// while the object is still on its stack.
class Demo : public Equipment::IDelegate, public Equipment::IAsyncDelegate {
public:
    // Besides printing, this drives the session on: it finishes a legacy hub's start and tells
    // main's timer that the stop has been answered.
    int onResult(RequireResult* r, Equipment* e) override
    {
        std::printf("result: command %d, code %d (%s)", r->RequireCode, r->ResultCode, codeText(r->ResultCode));
        if (auto* pid = dynamic_cast<HubPidResult*>(r))
            std::printf(", hub %s", pid->pid.c_str());
        std::printf("\n");
        if (r->RequireCode == 1 && e->family == 1) {
            auto* kova = dynamic_cast<KovaHelper*>(e->helper());
            std::printf("hub %s, data frequency %d Hz, %zu sensors, capturing %s\n", kova->hubName().c_str(),
                        kova->dataFrequency(), kova->sensorList().size(), kova->isCapturing() ? "yes" : "no");
            for (const auto& s : kova->sensorList())
                std::printf("  sensor %3u serial %s\n", unsigned(s.sensorId), s.serial.c_str());
        }
        // A legacy hub starts in two steps: main sends startCapture, and streaming is asked for
        // here once command 1 has come back. Code 10 counts as a good answer as well as 0; with
        // other codes no streaming is requested.
        if (r->RequireCode == 1 && e->family == 0 && (r->ResultCode == 0 || r->ResultCode == 10))
            dynamic_cast<LegacyHelper*>(e->helper())->startStreaming();
        // The result code is not looked at, so a stop that failed also ends the wait in main.
        if (r->RequireCode == 3 || r->RequireCode == 15)
            stopped = true;
        if (r->RequireCode == 0 && r->ResultCode == 11) {
            std::printf("hub restarted its data flow: starting again\n");
            e->setAsyncDelegate(this);
            static_cast<KovaHelper*>(e->helper())->startCapture(0);
        }
        // Without the flush, lines would sit in the buffer when stdout is a pipe or a file.
        std::fflush(stdout);
        return 0;
    }
    // Counts calls and ignores the bytes. Relaxed order is enough because no other data is
    // published through the counter.
    void onMotionData(const uint8_t*, int) override { frames.fetch_add(1, std::memory_order_relaxed); }

    std::atomic<uint64_t> frames{0};
    // Set by a stop result, or by main when the stop could not be queued; the timer reads it to
    // decide when to quit.
    bool stopped = false;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::string port;
    std::string family = "kova";
    double seconds = 5;
    int gyro = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Takes the following argument and moves i past it. At the end of the line it gives an
        // empty string: a last "--port" then fails the check below, and a last "--seconds" reads
        // as 0, which stops the capture at the first tick.
        auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : std::string(); };
        if (a == "--port")
            port = next();
        else if (a == "--family")
            family = next();
        else if (a == "--seconds")
            seconds = std::strtod(next().c_str(), nullptr);
        else if (a == "--gyro")
            gyro = std::atoi(next().c_str());
        else if (a == "--help" || a == "-h") {
            usage(stdout);
            return 0;
        } else {
            usage(stderr);
            return 2;
        }
    }
    if (port.empty() || (family != "kova" && family != "legacy")) {
        usage(stderr);
        return 2;
    }
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);

    EquipmentInfo info;
    info.family = family == "kova" ? 1 : 0;
    // Keeps what follows the last slash: /dev/ttyUSB0 gives ttyUSB0. With no slash, npos + 1 wraps
    // to 0 and the whole text is kept.
    info.portName = port.substr(port.find_last_of('/') + 1);
    info.devicePath = port;
    auto* device = new SerialportEquipment(info);
    Demo demo;
    if (!device->initialize()) {
        std::fprintf(stderr, "devicedemo: the device could not be set up\n");
        delete device;
        return 1;
    }
    device->setDelegate(&demo);
    device->setAsyncDelegate(&demo);
    std::printf("devicedemo: %s hub on %s\n", family.c_str(), port.c_str());
    // These casts are not checked at run time, so the choice must follow the same family value the
    // device was built with.
    if (info.family == 1)
        static_cast<KovaHelper*>(device->helper())->startCapture(gyro);
    else
        static_cast<LegacyHelper*>(device->helper())->startCapture();

    int ticks = 0;
    bool stopping = false;
    int stopWaitTicks = 0;
    QTimer timer;
    // Four ticks make a second, which the 0.25 and the ticks % 4 below rely on; change them
    // together.
    timer.setInterval(250);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ++ticks;
        // With 5 seconds the stop goes out at tick 20. The stopping flag keeps it from being sent
        // again on later ticks.
        if (!stopping && (gInterrupted || ticks * 0.25 >= seconds)) {
            stopping = true;
            std::printf("stopping the capture\n");
            bool queued = info.family == 1 ? static_cast<KovaHelper*>(device->helper())->stopCapture()
                                           : static_cast<LegacyHelper*>(device->helper())->stopCapture();
            // If nothing was queued no stop result will follow, so there is nothing to wait for.
            if (!queued)
                demo.stopped = true;
        }
        // The tick that sends the stop already counts as the first wait tick, so the thirteenth,
        // three seconds later, gives up. After Ctrl-C, even one pressed during the wait, the fifth
        // is enough.
        if (stopping) {
            // At most three seconds for the stop's result.
            if (demo.stopped || ++stopWaitTicks > 12 || (gInterrupted && stopWaitTicks > 4))
                app.quit();
            return;
        }
        if (ticks % 4 == 0) {
            // Sensor ids run from 1 to 255, so id sits at index id - 1. Sensors with a rate of 0
            // are left out of the line.
            float rates[255];
            device->sensorDataRates(rates, 1, 255);
            std::printf("frames %llu; rates:", static_cast<unsigned long long>(demo.frames.load()));
            for (int id = 1; id <= 255; ++id)
                if (rates[id - 1] > 0)
                    std::printf(" %d:%.2f", id, double(rates[id - 1]));
            std::printf("\n");
            std::fflush(stdout);
        }
    });
    timer.start();
    app.exec();
    // The order matters: the data callback is detached and the link stopped before the device
    // goes, and the total is printed after the delete, when no more frames can be added.
    device->setAsyncDelegate(nullptr);
    device->stopLink();
    delete device; // joins the IO thread
    std::printf("devicedemo: %llu motion frames received\n", static_cast<unsigned long long>(demo.frames.load()));
    return 0;
}
