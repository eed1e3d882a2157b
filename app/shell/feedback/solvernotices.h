#pragma once

#include <string>

// What the status indicator and the recent-file recorder need of the solver layer: the
// play controller's recording notices and the actor solver's calculation notices, and
// where to register for them. Notices may arrive on any thread.

class PlaybackDelegate
{
public:
    virtual ~PlaybackDelegate() = default;
    virtual void openFailed() {}
    virtual void preCalculationStarted() {}
    virtual void loadingProgress(float /*fraction*/) {}
    virtual void preCalculationFinished() {}
    // The path in the local 8-bit encoding.
    virtual void fileOpened(const std::string& /*path*/) {}
    virtual void fileClosed() {}
    // The open recording's file changed on disk while it played.
    virtual void fileChangedOnDisk() {}
};

class PlaybackSource
{
public:
    virtual ~PlaybackSource() = default;
    virtual void addDelegate(PlaybackDelegate* delegate) = 0;
    virtual void removeDelegate(PlaybackDelegate* delegate) = 0;
};

class SolvingFactorsListener
{
public:
    virtual ~SolvingFactorsListener() = default;
    virtual void framesCalculationStarted(int /*first*/, int /*last*/) {}
    virtual void framesCalculationFinished(int /*first*/, int /*last*/) {}
};

class SolvingSource
{
public:
    virtual ~SolvingSource() = default;
    virtual void addSolvingFactorsListener(SolvingFactorsListener* listener) = 0;
    virtual void removeSolvingFactorsListener(SolvingFactorsListener* listener) = 0;
};
