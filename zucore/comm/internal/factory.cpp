/*
 * Maps a family number to a newly allocated parser or command generator, returned through its base
 * type and owned by the caller.
 */
#include "zucore/comm/internal/factory.h"

#include <new>

#include "zucore/comm/internal/parsers.h"

namespace zucore::comm {

std::unique_ptr<MsgParser> createParser(int family)
{
    switch (family) {
    case 0:
        // The nothrow form gives null when memory runs out, so callers test the pointer instead of
        // catching std::bad_alloc.
        return std::unique_ptr<MsgParser>(new (std::nothrow) legacy::MsgParser);
    case 1:
        return std::unique_ptr<MsgParser>(new (std::nothrow) kova::MsgParser);
    case 2:
        return std::unique_ptr<MsgParser>(new (std::nothrow) pivra::MsgParser);
    default:
        return nullptr;
    }
}

std::unique_ptr<CmdGeneratorBase> createGenerator(int family)
{
    // Keep these cases matched with createParser(): MsgCodec requests both for one number and
    // installs neither if either is null.
    switch (family) {
    case 0:
        return std::unique_ptr<CmdGeneratorBase>(new (std::nothrow) legacy::CommandGenerator);
    case 1:
        return std::unique_ptr<CmdGeneratorBase>(new (std::nothrow) kova::CommandGenerator);
    case 2:
        return std::unique_ptr<CmdGeneratorBase>(new (std::nothrow) pivra::CommandGenerator);
    default:
        return nullptr;
    }
}

} // namespace zucore::comm
