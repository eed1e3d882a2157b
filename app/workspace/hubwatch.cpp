#include "app/workspace/hubwatch.h"

#include "app/workspace/capturedevices.h"
#include "zucore/comm/equipment.h"
#include "zucore/comm/kovahelper.h"
#include "zucore/equipmentext/equipmentext.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>

namespace {

// The hub's identity when it told it, else its port or address.
QString hubName(zucore::comm::Equipment* e)
{
    QString name;
    if (zucore::comm::KovaHelper* k = capturedevices::kovaOf(e))
        name = QString::fromStdString(k->hubName());
    if (name.isEmpty())
        name = QString::fromStdString(e->linkType() == 2 ? e->portName() : e->netAddress().toString());
    return name;
}

}  // namespace

HubWatch::HubWatch(QObject* parent)
    : QObject(parent)
{
    timer_.setInterval(kPollMs);
    connect(&timer_, &QTimer::timeout, this, [this] {
        update(clock_.elapsed(), readFacades());
        if (hubs_.empty() && !anyHubActors()) {
            timer_.stop();
            return;
        }
        // Hubs that are all lost only wait for their motion to come back: a look every two
        // seconds tells that soon enough, and a silent hub costs the program at rest little.
        const bool allLost = !hubs_.empty() &&
            std::all_of(hubs_.begin(), hubs_.end(), [](const Hub& h) { return h.state == State::Lost; });
        const int interval = allLost ? kLostPollMs : kPollMs;
        if (timer_.interval() != interval)
            timer_.setInterval(interval);
    });
}

void HubWatch::start()
{
    if (!clock_.isValid())
        clock_.start();
    timer_.start(kPollMs);
}

void HubWatch::stop()
{
    timer_.stop();
}

std::vector<HubWatch::Reading> HubWatch::readFacades()
{
    std::vector<Reading> out;
    for (zucore::EquipmentExt* f : capturedevices::allFacades()) {
        zucore::comm::Equipment* e = f ? f->equipment() : nullptr;
        if (!e || f->actors().empty())
            continue;
        // A hub told to stop (a firmware update or a sensor check holds it) sends no motion
        // on purpose: it is not lost.
        if (zucore::comm::KovaHelper* k = capturedevices::kovaOf(e); k && !k->isCapturing())
            continue;
        Reading r;
        r.key = f;
        r.name = hubName(e);
        r.frames = f->motionFrames();
        r.sensors = int(e->sensorIds().size());
        r.announcedHz = e->dataFrequency();
        out.push_back(r);
    }
    return out;
}

bool HubWatch::anyHubActors()
{
    for (zucore::EquipmentExt* f : capturedevices::allFacades())
        if (f && !f->actors().empty())
            return true;
    return false;
}

void HubWatch::update(qint64 nowMs, const std::vector<Reading>& streaming)
{
    // Signals go out after the lists are settled: a receiver may open a box whose event
    // loop runs the next look.
    std::vector<std::function<void()>> notices;
    bool changed = false;
    for (size_t i = 0; i < hubs_.size();) {
        const void* key = hubs_[i].key;
        const bool stays =
            std::any_of(streaming.begin(), streaming.end(), [key](const Reading& r) { return r.key == key; });
        if (stays) {
            ++i;
            continue;
        }
        if (hubs_[i].state == State::Lost)
            notices.push_back([this, name = hubs_[i].name] { emit lostHubLeft(name); });
        hubs_.erase(hubs_.begin() + std::ptrdiff_t(i));
        tracks_.erase(tracks_.begin() + std::ptrdiff_t(i));
        changed = true;
    }
    for (const Reading& r : streaming) {
        const auto at = std::find_if(hubs_.begin(), hubs_.end(), [&r](const Hub& h) { return h.key == r.key; });
        if (at == hubs_.end()) {
            Hub h;
            h.key = r.key;
            h.name = r.name;
            h.announcedHz = r.announcedHz;
            hubs_.push_back(h);
            Track t;
            t.frames = t.windowFrames = r.frames;
            t.lastChangeMs = t.windowStartMs = nowMs;
            tracks_.push_back(t);
            changed = true;
            continue;
        }
        Hub& h = *at;
        Track& t = tracks_[size_t(at - hubs_.begin())];
        if (h.name != r.name) {
            h.name = r.name;  // the identity can come after the first frames
            changed = true;
        }
        h.announcedHz = r.announcedHz;
        if (r.frames != t.frames) {
            t.frames = r.frames;
            t.lastChangeMs = nowMs;
            if (h.state == State::Lost) {
                h.state = State::Streaming;
                h.measuredHz = 0;
                t.windowFrames = r.frames;
                t.windowStartMs = nowMs;
                t.windows = 0;
                t.quietLook = false;
                notices.push_back([this, name = h.name] { emit hubBack(name); });
                changed = true;
            }
        } else if (h.state == State::Streaming && nowMs - t.lastChangeMs < kLostAfterMs) {
            t.quietLook = true;
        } else if (h.state == State::Streaming) {
            h.state = State::Lost;
            h.measuredHz = 0;
            notices.push_back([this, name = h.name] { emit hubLost(name); });
            changed = true;
        }
        if (h.state != State::Streaming || nowMs - t.windowStartMs < kRateWindowMs)
            continue;
        const double seconds = double(nowMs - t.windowStartMs) / 1000.0;
        // Two samples per motion frame.
        h.measuredHz = r.sensors > 0 ? 2.0 * double(r.frames - t.windowFrames) / seconds / r.sensors : 0.0;
        // A window with a pause in it does not judge the rate.
        const bool steady = !t.quietLook;
        t.quietLook = false;
        t.windowFrames = r.frames;
        t.windowStartMs = nowMs;
        ++t.windows;
        changed = true;
        // The first window holds the start of the stream.
        if (t.windows >= 2 && steady && !t.rateReported && h.announcedHz > 0 && r.sensors > 0 &&
            std::abs(h.measuredHz - h.announcedHz) > kRateTolerance * h.announcedHz) {
            t.rateReported = true;
            notices.push_back([this, name = h.name, hz = h.measuredHz, announced = h.announcedHz] {
                emit rateMismatch(name, hz, announced);
            });
        }
    }
    if (changed)
        emit this->changed();
    for (const auto& n : notices)
        n();
}
