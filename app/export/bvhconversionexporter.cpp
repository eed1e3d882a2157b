/*
 * Runs the solver's BVH export into scratch files and turns each into the actor's real target
 * file. beginExport() swaps targets_ for scratch paths and remembers the real ones. endExport()
 * lets the base class finish, then converts the delivered files, restores targets_ and deletes the
 * scratch folder. onCancel() takes the same closing steps without converting, and records a
 * cancelled result for each actor the solver reported.
 */
#include "app/export/bvhconversionexporter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <cstdio>
#include <functional>
#include <unistd.h>
#include <utility>
#include <vector>

#include "app/export/conversion_test.h"
#include "app/export/exportfile.h"

namespace {

conversionhook::Hook beforeConvert;

// `text` with every `path` in it replaced by `name`.
std::string named(std::string text, const std::string& path, const std::string& name)
{
    // An empty path matches at every position, so the loop below would never end.
    if (path.empty())
        return text;
    // The search resumes after the inserted name, so a name that itself contains the path is not
    // replaced again.
    for (size_t at = text.find(path); at != std::string::npos; at = text.find(path, at + name.size()))
        text.replace(at, path.size(), name);
    return text;
}

std::string encoded(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

QString decoded(const std::string& path)
{
    return QFile::decodeName(QByteArray::fromStdString(path));
}

}  // namespace

BvhConversionExporter::BvhConversionExporter() = default;

BvhConversionExporter::~BvhConversionExporter()
{
    stopBeforeDestruction();
}

void BvhConversionExporter::beginExport()
{
    clearResults();
    // Kept for the whole run: convertAll() and onCancel() look up each actor's real destination
    // here.
    realTargets_ = targets_;
    privateFiles_.clear();
    private_ =
        zucore::solver::makeScratchFolder(encoded(QDir(QDir::tempPath()).filePath(QStringLiteral("vexo-export-"))));
    if (!private_.empty()) {
        // "<n>-<target's name>.bvh": unique, and telling whose file it is. Noted before the
        // solver's files are moved there.
        const QDir dir(decoded(private_));
        int n = 0;
        for (auto& t : targets_) {
            // For the first actor a target walk.bvh becomes 0-walk.bvh.bvh; the cut to 100
            // characters leaves room for the number and the suffix, and the number keeps cut names
            // apart.
            const QString name = QFileInfo(decoded(t.second)).fileName().left(100);
            t.second = encoded(dir.filePath(QStringLiteral("%1-%2.bvh").arg(n++).arg(name)));
            privateFiles_.push_back(t.second);
            zucore::solver::willMakeScratch(t.second);
        }
    }
    BvhExporter::beginExport();
}

void BvhConversionExporter::endExport()
{
    // The base call comes first, because convertAll() works from the results and files it leaves.
    BvhExporter::endExport();
    convertAll();
    targets_ = realTargets_;
    removePrivateFolder();
}

void BvhConversionExporter::removePrivateFolder()
{
    // Only what the run put there: then the folder, which is empty unless someone else
    // filled it.
    for (const std::string& f : privateFiles_)
        ::unlink(f.c_str());
    privateFiles_.clear();
    if (!private_.empty())
        ::rmdir(private_.c_str());
    private_.clear();
}

void BvhConversionExporter::onCancel()
{
    // The solver's files are closed and dropped with the private folder: a cut-short run
    // leaves nothing at the targets.
    BvhExporter::endExport();
    // Copied, because the list is cleared before the new results are recorded.
    const std::vector<Result> solver = results();
    clearResults();
    for (const Result& s : solver) {
        Result r;
        r.actor = s.actor;
        const auto real = realTargets_.find(s.actor);
        r.destination = real == realTargets_.end() ? std::string() : real->second;
        r.reason = "the export was cancelled";
        recordResult(std::move(r));
    }
    targets_ = realTargets_;
    removePrivateFolder();
}

void BvhConversionExporter::convertAll()
{
    const std::vector<Result> solver = results();
    clearResults();
    for (const Result& s : solver) {
        Result r;
        r.actor = s.actor;
        const auto real = realTargets_.find(s.actor);
        r.destination = real == realTargets_.end() ? std::string() : real->second;
        // Empty when the solver delivered nothing, so drop() then has no file to remove.
        const std::string source = s.delivered ? s.destination : std::string();  // in the private folder
        // Ends an actor's turn without a file: deletes the solver's file and records the reason.
        // It moves r away, so each call is followed by continue.
        const auto drop = [&](std::string reason) {
            if (!source.empty())
                std::remove(source.c_str());
            r.reason = std::move(reason);
            recordResult(std::move(r));
        };
        if (cancelRequested()) {
            drop("the export was cancelled");
            continue;
        }
        if (private_.empty()) {
            drop("no private folder for the conversion");
            continue;
        }
        if (!s.delivered) {
            drop(s.reason);
            continue;
        }
        std::string reason;
        std::string temp;
        std::FILE* f = exportfile::createBeside(r.destination, &temp, &reason);
        Conversion outcome = Conversion::Failed;
        if (f) {
            // Only the name is needed from here, since convert() takes paths and not an open
            // handle.
            std::fclose(f);
            beforeConvert(source);
            outcome = convert(source, temp, &reason);
            // The run's own files are no result: the reason names the target instead.
            reason = named(named(reason, source, "the solver's BVH file"), temp, r.destination);
        }
        // Asked again because a cancel can arrive while convert() is running.
        if (cancelRequested()) {
            // Cancelled while this file was converted: it is not put in place.
            if (!temp.empty())
                std::remove(temp.c_str());
            drop("the export was cancelled");
            continue;
        }
        if (outcome != Conversion::Failed) {
            // Saved first, as putInPlace() is handed the same reason string.
            const std::string partial = reason;
            if (exportfile::putInPlace(temp, r.destination, &reason)) {
                r.delivered = true;
                r.reason = outcome == Conversion::Partial ? partial : std::string();
                std::remove(source.c_str());
                recordResult(std::move(r));
                continue;
            }
            temp.clear();  // removed by the failed put
        }
        if (!temp.empty())
            std::remove(temp.c_str());
        // Reached after a failed conversion, a temporary that could not be created, or a failed
        // put; in all three the exporter decides whether the solver's file is kept.
        if (!keepsSourceOnFailure()) {
            drop(reason);
            continue;
        }
        // A separate string, so a failed move does not replace the reason the conversion failed.
        std::string moveReason;
        const std::string kept = exportfile::keepSource(source, r.destination, &moveReason);
        if (kept.empty()) {
            drop(reason);
            continue;
        }
        r.temporary = kept;
        r.reason = reason + "; the solver's file is kept as " + kept;
        recordResult(std::move(r));
    }
}

namespace bvhconversion {
namespace testing {

void setBeforeConvert(std::function<void(const std::string& source)> hook)
{
    beforeConvert.set(std::move(hook));
}

}  // namespace testing
}  // namespace bvhconversion
