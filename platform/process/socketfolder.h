#pragma once
#include <cstddef>
#include <string>

namespace platform {

// The longest path a local (Unix) socket can have, in bytes, without its final NUL.
constexpr std::size_t kMaxLocalSocketPath = 107;

// Why a folder cannot hold this user's sockets; `text()` says it in English for the logs, a
// program that speaks the user's language says it from `kind`, `path` and `error`.
struct FolderRefusal {
    enum Kind {
        None,
        CannotMake,    // mkdir failed with `error`
        CannotLook,    // lstat failed with `error`
        Link,          // a symbolic link
        NotAFolder,    // something else that is not a folder
        OtherUser,     // a folder of another user's
        OpenToOthers,  // a folder others may enter
        NameTooLong,   // the socket's name does not fit its path
    };
    Kind kind = None;
    std::string path;
    int error = 0;

    std::string text() const;
};

// Empty when `path` is a folder (not a link) of this user's that no one else may enter.
FolderRefusal privateFolderRefusal(const std::string& path);

// "/tmp/<name>-<uid>", made with mode 0700 when missing and taken only when it is a folder
// (not a link) of this user's that no one else may enter and a socket name of `nameLength`
// bytes fits in it. It depends on nothing of the environment ($XDG_RUNTIME_DIR, $TMPDIR,
// $HOME), so every start of the user's on this machine finds the same folder. Empty, with the
// reason in `why`, when it cannot be had.
std::string fixedSocketFolder(const std::string& name, std::size_t nameLength, FolderRefusal* why = nullptr);

// A folder for this user's local sockets in which a socket name of `nameLength` bytes fits:
// the user's runtime folder ($XDG_RUNTIME_DIR) when it is a folder of this user's that no one
// else may enter and the name fits; otherwise fixedSocketFolder(fallbackName). The result does
// not depend on $TMPDIR. For sockets whose name is handed to their peer; a socket that every
// start must find lives in fixedSocketFolder. Empty, with the reason in `why`, when neither can
// be had.
std::string privateSocketFolder(const std::string& fallbackName, std::size_t nameLength, std::string* why = nullptr);

}  // namespace platform
