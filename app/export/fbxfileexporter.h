#pragma once
// The FBX export types: each actor's solver BVH converted to "<name>.fbx" in the type's form.
#include <string>

#include "app/export/bvhconversionexporter.h"

class FbxFileExporter : public BvhConversionExporter
{
public:
    explicit FbxFileExporter(std::string type);
    ~FbxFileExporter() override;
    const std::string& type() const { return type_; }

protected:
    Conversion convert(const std::string& source, const std::string& output, std::string* reason) override;

private:
    std::string type_;
};
