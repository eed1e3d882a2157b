#pragma once
// A player of one kind of recording, and the binding of the solver library's raw-data
// play calls.
#include <string>

namespace zucore::solver {

class IPlayControllerBase {
public:
    // Receiver of a player's playing progress.
    class IDelegate {
    public:
        virtual void progress(int frame, int total, IPlayControllerBase* player) = 0;
        virtual ~IDelegate() = default;
    };

    virtual ~IPlayControllerBase() = default;
    virtual void setDelegate(IDelegate* receiver) = 0;
    virtual IDelegate* delegate() = 0;
    virtual bool acceptsSuffix(const std::string& suffix) = 0;
    virtual bool open(const std::string& path) = 0;
    virtual void start() = 0;
    virtual void pause() = 0;
    virtual void stop() = 0;
    virtual void setReverse(bool reverse) = 0;
    virtual int totalFrames() = 0;
    virtual int position() = 0;
    virtual void setPosition(int frame) = 0;
    virtual void next() = 0;
    virtual void prev() = 0;
    virtual void setSpeed(float factor) = 0;
    virtual void close() = 0;
};

class RawPlayControllerBase : public IPlayControllerBase {
public:
    // Registers the library's playing progress with this object as user pointer.
    RawPlayControllerBase();
    ~RawPlayControllerBase() override;

    bool open(const std::string& path) override;  // true on a non-zero result
    void start() override;
    void pause() override;
    void stop() override;
    void setReverse(bool reverse) override;
    int totalFrames() override;
    int position() override;
    void setPosition(int frame) override;
    void next() override;
    void prev() override;
    void setSpeed(float factor) override;
    void close() override;

    // The library's playing progress (its playing thread).
    virtual void progress(int frame, int total) = 0;

    int lastOpenResult() const { return openResult_; }
    // The parts of the open recording that were refused, one line each; empty when it
    // opened whole.
    std::string refusedParts() const;
    // Whether the open recording's file changed on disk while it was open (it shrank and a
    // read went past its new end).
    bool changedOnDisk() const;
    // Ends every walk of a recording's bytes under way, and fails every later opening: the
    // program is ending.
    static void stopWalks();
    // Lets walks of a recording's bytes run again after stopWalks (an opening was given up).
    static void resumeWalks();
    // Registers the playing progress again (after the library was released and started anew).
    void registerProgressCallback();

private:
    int openResult_ = 0;
};

}  // namespace zucore::solver
