/*
 * Reads a font by passing path and options to the OSG plugin registered for "ttf".
 */
#include "external/glyphloader/glyphloader.h"

#include <osgDB/Registry>

namespace GlyphLoader {

osgDB::ReaderWriter::ReadResult ReaderWriterFreeType::readObject(const std::string& path,
                                                                const osgDB::Options* options) const
{
    // The extension is fixed, so the path's own suffix does not choose the plugin.
    osgDB::ReaderWriter* rw = osgDB::Registry::instance()->getReaderWriterForExtension("ttf");
    if (!rw)
        return osgDB::ReaderWriter::ReadResult(osgDB::ReaderWriter::ReadResult::FILE_NOT_HANDLED);
    return rw->readObject(path, options);
}

}  // namespace GlyphLoader
