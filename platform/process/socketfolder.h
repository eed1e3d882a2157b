#pragma once
#include <cstddef>
#include <string>

namespace platform {

// The longest path a local (Unix) socket can have, in bytes, without its final NUL.
constexpr std::size_t kMaxLocalSocketPath = 107;

// A folder for this user's local sockets in which a socket name of `nameLength` bytes fits:
// the user's runtime folder ($XDG_RUNTIME_DIR) when it is a folder of this user's that no one
// else may enter and the name fits; otherwise "/tmp/<fallbackName>-<uid>", made with mode 0700
// when missing and taken only when it is a folder (not a link) of this user's that no one else
// may enter. The result does not depend on $TMPDIR, so every process of the user finds the
// same folder. Empty, with the reason in `why`, when neither can be had.
std::string privateSocketFolder(const std::string& fallbackName, std::size_t nameLength, std::string* why = nullptr);

}  // namespace platform
