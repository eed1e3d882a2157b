#pragma once
// The "3ds max biped(*.bvh)" export: the solver writes its BVH file of each actor into a
// private folder of the run; when the run ends each file is converted to the biped layout
// beside its target and put in place complete. A file that cannot be converted is kept in the
// target's folder as "<name>_source.bvh", and the result names both.
#include <memory>
#include <string>

#include "zucore/solver/baseexporter.h"

class QTemporaryDir;

class BipedBvhExporter : public zucore::solver::BvhExporter
{
public:
    BipedBvhExporter();
    ~BipedBvhExporter() override;

    void beginExport() override;
    // The solver's files are delivered into the private folder, then converted one actor
    // after the other; the private folder is removed.
    void endExport() override;

private:
    void convertAll();

    std::unique_ptr<QTemporaryDir> private_;
    Targets realTargets_;
};
