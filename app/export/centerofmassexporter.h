#pragma once
// The "Center of mass (*.txt)" export: every centre-of-mass value the solver reports for an
// exported actor during the replay, one text line "x y z" each, into that actor's file.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "zucore/solver/baseexporter.h"
#include "zucore/solver/outputpipe.h"

class CenterOfMassExporter : public zucore::solver::BaseExporter
{
public:
    // A live subscriber for the values, paused between runs.
    CenterOfMassExporter();
    ~CenterOfMassExporter() override;

    // A file per target under a temporary name beside it, routed by the actor's avatar index
    // as it is now; then the subscriber is enabled.
    void beginExport() override;
    // Pauses the subscriber, completes each file and puts it in place at its target.
    void endExport() override;
    void onCancel() override { endExport(); }

    // Solver thread, under the pipe's centre-of-mass lock.
    void onCenterOfMass(int avatarIndex, const float* xyz);
    // Values of avatars that are not exported.
    uint64_t otherAvatars() const { return otherAvatars_.load(); }

    // "x y z" and a line feed, each value as "%g" prints it, with "." whatever the locale.
    static void appendLine(std::string& out, const float xyz[3]);

private:
    struct File {
        zucore::solver::BaseActor* actor = nullptr;
        int avatarIndex = -1;
        std::string target;
        std::string temporary;
        std::string reason;
        std::FILE* file = nullptr;
    };

    zucore::solver::OutputPipe::Handle subscriber_ = nullptr;
    std::vector<File> files_;
    std::string line_;
    std::atomic<uint64_t> otherAvatars_{0};
};
