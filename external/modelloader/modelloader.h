#pragma once
// Reads a model file in the native binary scene format (".ive").
#include <osgDB/ReaderWriter>

#include <string>

namespace ModelLoader {

class ReaderWriterIVE {
public:
    // The read result; FILE_NOT_HANDLED when the format's plugin is missing.
    osgDB::ReaderWriter::ReadResult readNode(const std::string& path, const osgDB::Options* options) const;
};

}  // namespace ModelLoader
