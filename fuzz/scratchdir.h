#pragma once
// A fuzz target's own temporary folder: made on first use under TMPDIR (or /tmp), removed
// with everything in it when the process exits normally. Nothing else is written.
#include <ftw.h>
#include <stdio.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace fuzzscratch {

inline std::string& folderText()
{
    static std::string dir;
    return dir;
}

inline void removeFolder()
{
    const std::string& dir = folderText();
    if (dir.empty())
        return;
    ::nftw(
        dir.c_str(), [](const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }, 16,
        FTW_DEPTH | FTW_PHYS);
}

// The folder; empty when it could not be made.
inline const std::string& folder()
{
    static const bool made = [] {
        const char* tmp = std::getenv("TMPDIR");
        const std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/vs-fuzz-XXXXXX";
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        if (!::mkdtemp(buf.data()))
            return false;
        folderText() = buf.data();
        std::atexit(removeFolder);
        return true;
    }();
    (void)made;
    return folderText();
}

// A path inside the folder.
inline std::string file(const std::string& name)
{
    return folder() + "/" + name;
}

}  // namespace fuzzscratch
