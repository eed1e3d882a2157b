#pragma once
// The "3ds max biped(*.bvh)" export: each actor's solver BVH converted to the biped layout.
#include <string>

#include "app/export/bvhconversionexporter.h"

class BipedBvhExporter : public BvhConversionExporter
{
public:
    BipedBvhExporter();
    ~BipedBvhExporter() override;

protected:
    Conversion convert(const std::string& source, const std::string& output, std::string* reason) override;
    // The solver's BVH of a failed conversion is a plain BVH of the actor: kept and named.
    bool keepsSourceOnFailure() const override { return true; }
};
