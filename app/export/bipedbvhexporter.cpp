#include "app/export/bipedbvhexporter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>
#include <cstdio>
#include <utility>
#include <vector>

#include "app/export/bipedbvh.h"
#include "app/export/exportfile.h"

namespace {

std::string encoded(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}
QString decoded(const std::string& path)
{
    return QFile::decodeName(QByteArray::fromStdString(path));
}

// "<folder>/<stem>_source.bvh" (or "_source_2.bvh" and on while taken) for a target
// "<folder>/<stem>_biped.bvh"; the solver's file is moved there. Empty when it could not be.
std::string keepSource(const std::string& source, const std::string& target, std::string* reason)
{
    const QFileInfo info(decoded(target));
    QString stem = info.completeBaseName();
    if (stem.endsWith(QLatin1String("_biped")))
        stem.chop(6);
    for (int n = 1; n < 100; ++n) {
        const QString name = stem + QStringLiteral("_source") + (n > 1 ? QStringLiteral("_%1").arg(n) : QString()) +
            QStringLiteral(".bvh");
        const std::string kept = encoded(info.dir().filePath(name));
        if (QFileInfo::exists(decoded(kept)))
            continue;
        if (zucore::solver::moveFileNoReplace(source, kept, reason))
            return kept;
        if (!QFileInfo::exists(decoded(kept)))
            return std::string();
    }
    return std::string();
}

}  // namespace

BipedBvhExporter::BipedBvhExporter() = default;

BipedBvhExporter::~BipedBvhExporter()
{
    stopBeforeDestruction();
}

void BipedBvhExporter::beginExport()
{
    clearResults();
    realTargets_ = targets_;
    private_.reset(new QTemporaryDir);
    if (private_->isValid()) {
        const QDir dir(private_->path());
        int n = 0;
        for (auto& t : targets_)
            t.second = encoded(dir.filePath(QStringLiteral("actor%1.bvh").arg(n++)));
    }
    BvhExporter::beginExport();
}

void BipedBvhExporter::endExport()
{
    BvhExporter::endExport();
    convertAll();
    targets_ = realTargets_;
    private_.reset();
}

void BipedBvhExporter::convertAll()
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
        bipedbvh::Outcome outcome = bipedbvh::Outcome::Failed;
        if (f) {
            std::fclose(f);
            outcome = bipedbvh::convertFile(source, temp, &reason);
        }
        if (outcome != bipedbvh::Outcome::Failed) {
            const std::string partial = reason;
            if (exportfile::putInPlace(temp, r.destination, &reason)) {
                r.delivered = true;
                r.reason = outcome == bipedbvh::Outcome::NamesOnly ? partial : std::string();
                std::remove(source.c_str());
                recordResult(std::move(r));
                continue;
            }
            if (QFileInfo::exists(decoded(r.destination)))
                reason = r.destination + " already exists";
        }
        if (!temp.empty()) {
            std::remove(temp.c_str());
        }
        std::string moveReason;
        const std::string kept = keepSource(source, r.destination, &moveReason);
        r.temporary = kept;
        r.reason = kept.empty() ? reason + "; the solver's file could not be kept: " + moveReason
                                : reason + "; the solver's file is kept as " + kept;
        recordResult(std::move(r));
    }
}
