/*
 * Finds a folder for local sockets that belongs to this user alone and leaves room for the
 * socket's name. privateSocketFolder() tries the runtime folder first and falls back to
 * fixedSocketFolder(), which makes one under /tmp. Both pass through privateFolderRefusal() and
 * fits(); in the fixed folder the first failing check becomes a FolderRefusal, and an empty string
 * tells the caller that there is no folder.
 */
#include "platform/process/socketfolder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace platform {

namespace {

bool fits(const std::string& folder, std::size_t nameLength)
{
    // The 1 is the slash: /run/user/1000 has 14 bytes, so a name of up to 92 fits in 107.
    return folder.size() + 1 + nameLength <= kMaxLocalSocketPath;
}

FolderRefusal refusal(FolderRefusal::Kind kind, const std::string& path, int error = 0)
{
    FolderRefusal r;
    r.kind = kind;
    r.path = path;
    r.error = error;
    return r;
}

}  // namespace

std::string FolderRefusal::text() const
{
    switch (kind) {
    case None:
        return std::string();
    case CannotMake:
    case CannotLook:
        return path + ": " + std::strerror(error);
    case Link:
        return path + " is a symbolic link, not a folder";
    case NotAFolder:
        return path + " is not a folder";
    case OtherUser:
        return path + " belongs to another user";
    case OpenToOthers:
        return path + " is open to other users";
    case NameTooLong:
        return path + ": the socket's name does not fit";
    }
    return std::string();
}

FolderRefusal privateFolderRefusal(const std::string& path)
{
    struct stat st {
    };
    // lstat, not stat, so a link is seen itself and not what it points at.
    if (::lstat(path.c_str(), &st) != 0)
        return refusal(FolderRefusal::CannotLook, path, errno);
    if (S_ISLNK(st.st_mode))
        return refusal(FolderRefusal::Link, path);
    if (!S_ISDIR(st.st_mode))
        return refusal(FolderRefusal::NotAFolder, path);
    if (st.st_uid != ::getuid())
        return refusal(FolderRefusal::OtherUser, path);
    // 0700 & 077 is 0 and passes; 0750 & 077 leaves 050 and is refused.
    if ((st.st_mode & 077) != 0)
        return refusal(FolderRefusal::OpenToOthers, path);
    return FolderRefusal();
}

std::string fixedSocketFolder(const std::string& name, std::size_t nameLength, FolderRefusal* why)
{
    const std::string folder = "/tmp/" + name + "-" + std::to_string(::getuid());
    FolderRefusal fault;
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        fault = refusal(FolderRefusal::CannotMake, folder, errno);
    else
        fault = privateFolderRefusal(folder);
    if (fault.kind == FolderRefusal::None && !fits(folder, nameLength))
        fault = refusal(FolderRefusal::NameTooLong, folder);
    if (fault.kind != FolderRefusal::None) {
        if (why)
            *why = fault;
        return std::string();
    }
    return folder;
}

std::string privateSocketFolder(const std::string& fallbackName, std::size_t nameLength, std::string* why)
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/') {
        std::string folder(runtime);
        // With a slash at the end lstat would follow a link and the Link check would miss it; "/"
        // itself stays.
        while (folder.size() > 1 && folder.back() == '/')
            folder.pop_back();
        if (privateFolderRefusal(folder).kind == FolderRefusal::None && fits(folder, nameLength))
            return folder;
    }
    // Why the runtime folder was passed over is not kept; `why` tells only of the fallback.
    FolderRefusal fault;
    const std::string fallback = fixedSocketFolder(fallbackName, nameLength, &fault);
    if (fallback.empty() && why)
        *why = fault.text();
    return fallback;
}

}  // namespace platform
