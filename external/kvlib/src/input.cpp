// Walking pushed buffers and assembling time steps from the frames of one instant.
#include <algorithm>
#include <cstring>

#include "external/kvlib/src/lib.h"

namespace kvlib {
namespace {

void inputComplete(Lib& L, int index, Avatar& a, PendingStep& st, Batch& out) {
    for (int k = 0; k < 2; ++k) {
        a.liveSeq = static_cast<int>(st.seq & 0xFF);  // what the step's frames will carry
        a.liveSample = k;
        for (int b = 0; b < kBones; ++b) {
            if (!st.reported[b]) continue;
            a.last[b] = st.samples[b * 2 + k];
            a.haveSample[b] = true;
            a.lastSeenStep[b] = a.stepIndex;
        }
        if (a.countOnly) {
            ++a.stepIndex;
            continue;
        }
        solveStep(L, a);
        calibrationStep(L, index, a, out);
        if (a.contactsOut) {  // a pass that keeps only the contact decisions
            static thread_local StepOut scratch;  // keeps its storage
            captureStep(a, scratch);
            a.contactsOut->insert(a.contactsOut->end(), scratch.ownContact, scratch.ownContact + 5);
            continue;
        }
        if (a.replayOut) {  // replay: the player delivers the steps itself
            a.replayOut->emplace_back();
            captureStep(a, a.replayOut->back());
            continue;
        }
        const int ratio = L.fmt.ratio > 0 ? L.fmt.ratio : 1;
        if (a.outIndex++ % ratio == 0) emitOutputs(L, index, out);
    }
    a.liveSeq = -1;
    const int hz = a.hz > 0 ? a.hz : 120;
    if (a.stepIndex - a.recvWindowStart >= hz) {
        const double expected = (a.stepIndex - a.recvWindowStart) / 2.0;
        for (int b = 0; b < kBones; ++b) {
            a.recvRatio[b] = static_cast<float>(a.recvCount[b] / expected);
            a.recvCount[b] = 0;
        }
        a.recvWindowStart = a.stepIndex;
    }
    st.seq = -1;
    st.count = 0;
    std::fill(st.reported.begin(), st.reported.end(), 0);
}

void inputDrain(Lib& L, int index, Avatar& a, Batch& out, bool flushAll) {
    const int bound = a.boundCount;
    while (a.nextSeq <= a.hiSeq) {
        PendingStep& st = a.pend[a.nextSeq % kSeqWindow];
        const bool late = flushAll || a.hiSeq >= a.nextSeq + 2;
        if (st.seq == a.nextSeq) {
            if (st.count >= bound || late) {
                inputComplete(L, index, a, st, out);
                ++a.nextSeq;
                continue;
            }
            break;
        }
        if (!late) break;
        ++a.nextSeq;  // nothing arrived for this instant
    }
}

void inputFrame(Lib& L, int index, Avatar& a, const uint8_t* fr, Batch& out) {
    const int bone = a.boneOfSensor[fr[3]];
    Sample s[2];
    wireUnpackMotion(fr, s);
    bool ok = bone >= 0;
    for (const Sample& x : s)
        for (float v : x.q) ok = ok && std::isfinite(v);
    if (!ok) {
        L.counters.framesSkipped++;
        return;
    }
    const uint8_t seq8 = fr[2];
    int64_t e;
    if (!a.haveSeq) {
        a.haveSeq = true;
        e = seq8;
        a.hiSeq = a.nextSeq = e;
    } else {
        const int delta = static_cast<int8_t>(static_cast<uint8_t>(seq8 - static_cast<uint8_t>(a.hiSeq)));
        e = a.hiSeq + delta;
        if (e < a.nextSeq) {  // an instant already solved
            // A duplicate or a late frame is skipped. A stream that stays behind for about
            // a quarter of a second went on without us (a pause longer than the 8-bit
            // sequence's range, a hub that started counting again): take it up from here.
            const int instantsPerSecond = (a.hz > 0 ? a.hz : 120) / 2;
            const int resyncFrames = std::max(1, a.boundCount) * std::max(4, instantsPerSecond / 4);
            if (++a.behindStreak <= resyncFrames) {
                L.counters.framesSkipped++;
                return;
            }
            inputDrain(L, index, a, out, true);
            e = a.nextSeq + static_cast<uint8_t>(seq8 - static_cast<uint8_t>(a.nextSeq));
            a.nextSeq = a.hiSeq = e;
        }
        if (delta > kSeqWindow - 2) {  // a jump past the window: finish what is pending
            inputDrain(L, index, a, out, true);
            a.nextSeq = e;
        }
        if (e > a.hiSeq) a.hiSeq = e;
    }
    a.behindStreak = 0;
    inputDrain(L, index, a, out, false);
    PendingStep& st = a.pend[e % kSeqWindow];
    if (st.seq != e) {
        st.seq = e;
        st.count = 0;
        std::fill(st.reported.begin(), st.reported.end(), 0);
    }
    if (!st.reported[bone]) {
        st.reported[bone] = 1;
        ++st.count;
    }
    st.samples[bone * 2] = s[0];
    st.samples[bone * 2 + 1] = s[1];
    a.recvCount[bone]++;
    L.counters.framesAccepted++;
    inputDrain(L, index, a, out, false);
}

}  // namespace

void processPush(Lib& L, int index, const uint8_t* data, size_t len, Batch& out) {
    processPushFor(L, index, *L.avatars[index], data, len, out);
}

void processPushFor(Lib& L, int index, Avatar& a, const uint8_t* data, size_t len, Batch& out) {
    const uint64_t skipped =
        a.scanner.scan(data, len, [&](const uint8_t* frame) { inputFrame(L, index, a, frame, out); });
    L.counters.framesSkipped += skipped;
    inputDrain(L, index, a, out, false);
    calibrationPushEnd(a, index, out);
}

}  // namespace kvlib
