/*
 * Writes the centre-of-mass values the solver sends during a replay into one text file per
 * exported actor. The constructor makes one paused subscriber that serves each run; beginExport
 * opens the files before enabling it, and endExport pauses it before closing them. In between, the
 * callback matches each value to its file by avatar index. Files grow under temporary names and
 * reach their targets only once complete.
 */
#include "app/export/centerofmassexporter.h"

#include <cerrno>
#include <charconv>
#include <unistd.h>
#include <utility>

#include "app/export/exportfile.h"
#include "zucore/solver/actor.h"

using zucore::solver::OutputPipe;

CenterOfMassExporter::CenterOfMassExporter()
{
    OutputPipe& pipe = OutputPipe::instance();
    subscriber_ = pipe.createSubscriber(OutputPipe::LiveSubscriber);
    if (!subscriber_)
        return;
    pipe.setCenterOfMassCallback(
        subscriber_, [this](int avatarIndex, float* xyz) { onCenterOfMass(avatarIndex, xyz); });
    pipe.setSubscriberPaused(subscriber_, true);
}

CenterOfMassExporter::~CenterOfMassExporter()
{
    stopBeforeDestruction();
    // Destroyed only after the run is stopped, since endExport still pauses it through this
    // handle.
    if (subscriber_)
        OutputPipe::instance().destroySubscriber(subscriber_);
}

void CenterOfMassExporter::appendLine(std::string& out, const float xyz[3])
{
    char buf[48];
    // 0.5, 1.25, -3 gives "0.5 1.25 -3" and a line feed; 1234567 is cut to six digits,
    // "1.23457e+06".
    for (int i = 0; i < 3; ++i) {
        const auto r =
            std::to_chars(buf, buf + sizeof(buf), static_cast<double>(xyz[i]), std::chars_format::general, 6);
        out.append(buf, static_cast<size_t>(r.ptr - buf));
        out += i < 2 ? ' ' : '\n';
    }
}

void CenterOfMassExporter::beginExport()
{
    files_.clear();
    otherAvatars_.store(0);
    for (const auto& t : targets_) {
        File f;
        f.actor = t.first;
        f.avatarIndex = t.first->avatarIndex();
        f.target = t.second;
        f.file = exportfile::createBeside(t.second, &f.temporary, &f.reason);
        files_.push_back(std::move(f));
    }
    OutputPipe& pipe = OutputPipe::instance();
    if (subscriber_)
        pipe.setSubscriberEnabled(subscriber_, true);
}

void CenterOfMassExporter::onCenterOfMass(int avatarIndex, const float* xyz)
{
    if (!xyz)
        return;
    for (File& f : files_) {
        if (f.avatarIndex != avatarIndex)
            continue;
        // The actor is exported but its file could not be created: the value is dropped and not
        // counted as another avatar's.
        if (!f.file)
            return;
        line_.clear();
        appendLine(line_, xyz);
        std::fwrite(line_.data(), 1, line_.size(), f.file);
        return;
    }
    otherAvatars_.fetch_add(1);
}

void CenterOfMassExporter::endExport()
{
    if (subscriber_)
        OutputPipe::instance().setSubscriberPaused(subscriber_, true);
    for (File& f : files_) {
        Result r;
        r.actor = f.actor;
        r.destination = f.target;
        r.reason = f.reason;
        if (f.file) {
            // Read before fclose, which ends the stream; fclose flushes the buffered rest and can
            // fail by itself, so both results count.
            const bool written = std::ferror(f.file) == 0;
            const bool closed = std::fclose(f.file) == 0;
            f.file = nullptr;
            if (!written || !closed) {
                r.reason = exportfile::errnoText("cannot write " + f.target, errno);
                ::unlink(f.temporary.c_str());
            } else {
                r.delivered = exportfile::putInPlace(f.temporary, f.target, &r.reason);
            }
        }
        recordResult(std::move(r));
    }
    // With the list empty, a second call records no result twice.
    files_.clear();
}
