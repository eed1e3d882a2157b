/*
 * Maps the biped conversion's three outcomes onto the base class's own, so a names-only file is
 * still delivered and its reason kept.
 */
#include "app/export/bipedbvhexporter.h"

#include "app/export/bipedbvh.h"

BipedBvhExporter::BipedBvhExporter() = default;

BipedBvhExporter::~BipedBvhExporter()
{
    // Runs while convert() is still this class's override.
    stopBeforeDestruction();
}

BvhConversionExporter::Conversion BipedBvhExporter::convert(
    const std::string& source, const std::string& output, std::string* reason)
{
    switch (bipedbvh::convertFile(source, output, reason)) {
    case bipedbvh::Outcome::Converted:
        return Conversion::Complete;
    case bipedbvh::Outcome::NamesOnly:
        return Conversion::Partial;
    case bipedbvh::Outcome::Failed:
        break;
    }
    return Conversion::Failed;
}
