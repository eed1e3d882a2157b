#pragma once
// Watches the streaming hubs from the GUI thread: each one's measured rate, a hub whose
// motion stopped for three seconds (lost until it streams again or leaves), and, once per
// connection, a measured rate far from the frequency the hub announced. Per frame the
// device side only counts; everything else happens here, twice a second while any hub
// has actors or is still listed (every two seconds while every hub listed is lost). With
// none the watch sleeps after its look, so the idle program is not woken for it; start()
// wakes it (the capture form calls it when an actor is added).
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <vector>

class HubWatch : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 kLostAfterMs = 3000;
    static constexpr qint64 kRateWindowMs = 2000;
    static constexpr int kPollMs = 500;
    // The look while every hub watched is lost.
    static constexpr int kLostPollMs = 2000;
    // A measured rate this far (a share of the announced one) from the announced rate is
    // reported.
    static constexpr double kRateTolerance = 0.25;

    // One streaming hub at one look.
    struct Reading {
        const void* key = nullptr;
        QString name;
        quint64 frames = 0;  // motion frames of all its sensors so far
        int sensors = 0;  // sensors it streams
        int announcedHz = 0;  // samples per second per sensor; two samples per frame
    };
    enum class State { Streaming, Lost };
    struct Hub {
        const void* key = nullptr;
        QString name;
        State state = State::Streaming;
        double measuredHz = 0;  // samples per second per sensor; 0 until measured
        int announcedHz = 0;
    };

    explicit HubWatch(QObject* parent = nullptr);

    // Looks at the program's device facades every kPollMs until nothing is left to watch.
    void start();
    void stop();
    bool isWatching() const { return timer_.isActive(); }
    // One look at the hubs streaming now; the timer passes the facades and its clock.
    void update(qint64 nowMs, const std::vector<Reading>& streaming);
    const std::vector<Hub>& hubs() const { return hubs_; }

    // The program's streaming hubs as readings.
    static std::vector<Reading> readFacades();
    // Whether any device facade has actors (streaming or held).
    static bool anyHubActors();

signals:
    void hubLost(const QString& name);
    void hubBack(const QString& name);
    // A lost hub left the list (disconnected).
    void lostHubLeft(const QString& name);
    void rateMismatch(const QString& name, double measuredHz, int announcedHz);
    void changed();

private:
    struct Track {
        quint64 frames = 0;
        qint64 lastChangeMs = 0;
        quint64 windowFrames = 0;
        qint64 windowStartMs = 0;
        int windows = 0;
        bool quietLook = false;  // a look in this window saw no new frame
        bool rateReported = false;
    };

    std::vector<Hub> hubs_;
    std::vector<Track> tracks_;  // beside hubs_
    QTimer timer_;
    QElapsedTimer clock_;
};
