/*
 * Gathers distinct samples for one numbered collection and fits them at its end. cleanPointData
 * opens a collection; onDataArrived then stores new triples, with seen_ mirroring points_ for
 * quick duplicate checks, until the list is full.
 */
#include "app/tools/compass/calcwork.h"

namespace {

// Packs the triple into 48 bits. Going through quint16 stops a negative value from sign-extending
// over its neighbours: -1 becomes 0xFFFF.
quint64 key(qint16 x, qint16 y, qint16 z)
{
    return (quint64(quint16(x)) << 32) | (quint64(quint16(y)) << 16) | quint64(quint16(z));
}

}  // namespace

CalcWork::CalcWork(QObject* parent)
    : QObject(parent)
{
    qRegisterMetaType<CalcWork::DataPoint>("CalcWork::DataPoint");
    qRegisterMetaType<QVector<CalcWork::DataPoint>>("QVector<CalcWork::DataPoint>");
    qRegisterMetaType<compasstool::CompassFit>("compasstool::CompassFit");
    points_.reserve(kMaxPoints);
    seen_.reserve(kMaxPoints);
}

std::vector<int16_t> CalcWork::values(const QVector<DataPoint>& points)
{
    std::vector<int16_t> v;
    v.reserve(size_t(points.size()) * 3);
    for (const DataPoint& p : points) {
        v.push_back(p.x);
        v.push_back(p.y);
        v.push_back(p.z);
    }
    return v;
}

void CalcWork::onDataArrived(quint32 generation, qint16 rdx, qint16 rdy, qint16 rdz)
{
    if (generation != generation_ || ended_)
        return;
    // Tested before the duplicate check, so even a repeated sample ends a full collection; it is
    // not stored itself.
    if (points_.size() >= kMaxPoints) {
        ended_ = true;
        emit sig_endCollectPoint(generation_, points_, compasstool::fitSamples(values(points_)));
        return;
    }
    if (seen_.contains(key(rdx, rdy, rdz)))
        return;
    seen_.insert(key(rdx, rdy, rdz));
    points_.append(DataPoint{rdx, rdy, rdz});
    // Truncated percentage: 750 points give 50, 1499 give 99, and only 1500 give 100.
    emit sig_stateValue(generation_, int(points_.size() / double(kMaxPoints) * 100));
    emit sig_NewPointArrived(points_);
}

void CalcWork::cleanPointData(quint32 generation)
{
    points_.clear();
    seen_.clear();
    generation_ = generation;
    ended_ = false;
}
