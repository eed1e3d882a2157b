#pragma once
// BVH exports converted into another file per actor: the solver writes its BVH file of each
// actor into a private folder of the run; when the run ends each file is converted beside its
// target and put in place complete, one actor after the other, and the private folder is
// removed. A cancel reaches the conversions: the file in hand is not put in place and the
// rest are not converted. A file that cannot be converted is removed with the private folder,
// unless the exporter keeps it ("<name>_source.bvh" in the target's folder, named in the
// result).
#include <string>
#include <vector>

#include "zucore/solver/baseexporter.h"

class BvhConversionExporter : public zucore::solver::BvhExporter
{
public:
    BvhConversionExporter();
    ~BvhConversionExporter() override;

    void beginExport() override;
    void endExport() override;
    void onCancel() override;

protected:
    enum class Conversion {
        Complete,
        Partial,  // written, but `reason` says what it lacks
        Failed,
    };
    // Converts the solver's file `source` into `output`, a new empty file of the caller's.
    virtual Conversion convert(const std::string& source, const std::string& output, std::string* reason) = 0;
    // Whether the solver's file of a failed conversion is kept beside the target.
    virtual bool keepsSourceOnFailure() const { return false; }

private:
    void convertAll();
    void removePrivateFolder();

    std::string private_;  // the run's own folder ("" when none)
    std::vector<std::string> privateFiles_;
    Targets realTargets_;
};
