#pragma once
// The file of a take being recorded, held open from its start. The library writes it under a
// folder of its own; should that folder (or the file) be removed while recording, the data
// stays reachable through this descriptor and can still be saved where the take was meant to go.
#include <string>

namespace zucore::solver {

class TakeHold
{
public:
    TakeHold() = default;
    ~TakeHold();
    TakeHold(const TakeHold&) = delete;
    TakeHold& operator=(const TakeHold&) = delete;

    // Opens `path` for reading (the one held before is let go); false when it cannot be opened.
    bool hold(const std::string& path);
    void release();
    bool isHeld() const { return fd_ >= 0; }
    // True when the held file has no name left in any folder: it was removed while held.
    bool removed() const;
    // Copies the whole held file to `destination` through a new temporary file beside it,
    // every write checked and flushed, then put in place only while that name is free. False
    // with the system's error number (EEXIST for a taken name); no part of a copy is left.
    bool saveTo(const std::string& destination, int* error) const;

private:
    int fd_ = -1;
};

}  // namespace zucore::solver
