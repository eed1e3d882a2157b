/*
 * Passes the path and options to the plugin osgDB's registry finds for "ive"; the path's own
 * extension plays no part in choosing it.
 */
#include "external/modelloader/modelloader.h"

#include <osgDB/Registry>

namespace ModelLoader {

osgDB::ReaderWriter::ReadResult ReaderWriterIVE::readNode(const std::string& path,
                                                         const osgDB::Options* options) const
{
    osgDB::ReaderWriter* rw = osgDB::Registry::instance()->getReaderWriterForExtension("ive");
    if (!rw)
        return osgDB::ReaderWriter::ReadResult(osgDB::ReaderWriter::ReadResult::FILE_NOT_HANDLED);
    return rw->readNode(path, options);
}

}  // namespace ModelLoader
