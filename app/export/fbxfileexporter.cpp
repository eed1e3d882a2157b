/*
 * Converts one solver BVH to FBX with a converter made anew for each call, which can ask at its
 * stop callback whether the run is cancelled.
 */
#include "app/export/fbxfileexporter.h"

#include <utility>

#include "app/export/ytfbxexporter.h"

FbxFileExporter::FbxFileExporter(std::string type)
    : type_(std::move(type))
{}

FbxFileExporter::~FbxFileExporter()
{
    // Called while type_ still exists, since convert() reads it.
    stopBeforeDestruction();
}

BvhConversionExporter::Conversion FbxFileExporter::convert(
    const std::string& source, const std::string& output, std::string* reason)
{
    YTFbxExporter converter;
    converter.setStop([this] { return cancelRequested(); });
    if (converter.convert(source, output, type_))
        return Conversion::Complete;
    if (reason)
        *reason = converter.error();
    return Conversion::Failed;
}
