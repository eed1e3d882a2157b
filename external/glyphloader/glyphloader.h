#pragma once
// Reads a TrueType font file.
#include <osgDB/ReaderWriter>

#include <string>

namespace GlyphLoader {

class ReaderWriterFreeType {
public:
    // The read result; FILE_NOT_HANDLED when the font plugin is missing.
    osgDB::ReaderWriter::ReadResult readObject(const std::string& path, const osgDB::Options* options) const;
};

}  // namespace GlyphLoader
