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
    return folder.size() + 1 + nameLength <= kMaxLocalSocketPath;
}

// Empty when `path` is a folder of this user's that no one else may enter; else what it is.
std::string privateFolderFault(const std::string& path)
{
    struct stat st {
    };
    if (::lstat(path.c_str(), &st) != 0)
        return path + ": " + std::strerror(errno);
    if (!S_ISDIR(st.st_mode))
        return path + " is not a folder";
    if (st.st_uid != ::getuid())
        return path + " belongs to another user";
    if ((st.st_mode & 077) != 0)
        return path + " is open to other users";
    return std::string();
}

}  // namespace

std::string privateSocketFolder(const std::string& fallbackName, std::size_t nameLength, std::string* why)
{
    std::string runtimeFault;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/') {
        std::string folder(runtime);
        while (folder.size() > 1 && folder.back() == '/')
            folder.pop_back();
        runtimeFault = privateFolderFault(folder);
        if (runtimeFault.empty() && fits(folder, nameLength))
            return folder;
    }
    const std::string fallback = "/tmp/" + fallbackName + "-" + std::to_string(::getuid());
    if (::mkdir(fallback.c_str(), 0700) != 0 && errno != EEXIST) {
        if (why)
            *why = fallback + ": " + std::strerror(errno);
        return std::string();
    }
    const std::string fault = privateFolderFault(fallback);
    if (!fault.empty()) {
        if (why)
            *why = fault;
        return std::string();
    }
    if (!fits(fallback, nameLength)) {
        if (why)
            *why = fallback + ": the socket's name does not fit";
        return std::string();
    }
    return fallback;
}

}  // namespace platform
