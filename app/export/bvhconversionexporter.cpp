#include "app/export/bvhconversionexporter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

#include "app/export/conversion_test.h"
#include "app/export/exportfile.h"

namespace {

std::mutex g_hookMutex;
std::function<void(const std::string&)> g_beforeConvert;

void beforeConvert(const std::string& source)
{
    std::function<void(const std::string&)> hook;
    {
        std::lock_guard<std::mutex> lk(g_hookMutex);
        hook = g_beforeConvert;
    }
    if (hook)
        hook(source);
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
    realTargets_ = targets_;
    private_.reset(new QTemporaryDir);
    if (private_->isValid()) {
        // "<n>-<target's name>.bvh": unique, and telling whose file it is.
        const QDir dir(private_->path());
        int n = 0;
        for (auto& t : targets_) {
            const QString name = QFileInfo(decoded(t.second)).fileName().left(100);
            t.second = encoded(dir.filePath(QStringLiteral("%1-%2.bvh").arg(n++).arg(name)));
        }
    }
    BvhExporter::beginExport();
}

void BvhConversionExporter::endExport()
{
    BvhExporter::endExport();
    convertAll();
    targets_ = realTargets_;
    private_.reset();
}

void BvhConversionExporter::onCancel()
{
    // The solver's files are closed and dropped with the private folder: a cut-short run
    // leaves nothing at the targets.
    BvhExporter::endExport();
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
    private_.reset();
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
        if (!private_ || !private_->isValid()) {
            r.reason = "no private folder for the conversion";
            recordResult(std::move(r));
            continue;
        }
        if (!s.delivered) {
            r.reason = s.reason;
            recordResult(std::move(r));
            continue;
        }
        const std::string source = s.destination;  // in the private folder
        std::string reason;
        std::string temp;
        std::FILE* f = exportfile::createBeside(r.destination, &temp, &reason);
        Conversion outcome = Conversion::Failed;
        if (f) {
            std::fclose(f);
            beforeConvert(source);
            outcome = convert(source, temp, &reason);
        }
        if (outcome != Conversion::Failed) {
            const std::string partial = reason;
            if (exportfile::putInPlace(temp, r.destination, &reason)) {
                r.delivered = true;
                r.reason = outcome == Conversion::Partial ? partial : std::string();
                std::remove(source.c_str());
                recordResult(std::move(r));
                continue;
            }
            if (QFileInfo::exists(decoded(r.destination)))
                reason = r.destination + " already exists";
        }
        if (!temp.empty())
            std::remove(temp.c_str());
        std::string moveReason;
        const std::string kept = exportfile::keepSource(source, r.destination, &moveReason);
        r.temporary = kept;
        r.reason = kept.empty() ? reason + "; the solver's file could not be kept: " + moveReason
                                : reason + "; the solver's file is kept as " + kept;
        recordResult(std::move(r));
    }
}

namespace bvhconversion {
namespace testing {

void setBeforeConvert(std::function<void(const std::string& source)> hook)
{
    std::lock_guard<std::mutex> lk(g_hookMutex);
    g_beforeConvert = std::move(hook);
}

}  // namespace testing
}  // namespace bvhconversion
