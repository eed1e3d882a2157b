#pragma once
// The fuzz targets' --help, answered before libFuzzer reads its own flags (which start with a
// single dash; it would take "--help" for an unknown flag and start fuzzing).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/usage/usage.h"

namespace fuzzhelp {

// Prints the usage and ends the process when any argument is "--help" or "-h".
inline void answerHelp(int argc, char** argv)
{
    const char* slash = argc > 0 ? std::strrchr(argv[0], '/') : nullptr;
    const std::string name = slash ? slash + 1 : (argc > 0 ? argv[0] : "fuzz target");
    const std::string text = "usage: " + name + " [libFuzzer flags] [CORPUS_FOLDER | INPUT_FILE]...\n" +
        "A libFuzzer target: without inputs it fuzzes until stopped, with a folder it grows that corpus,\n"
        "with files it runs each once. -help=1 lists libFuzzer's flags; --help prints this text.\n";
    if (usage::printedOnRequest(argc, argv, text.c_str())) {
        std::fflush(stdout);
        std::exit(0);
    }
}

}  // namespace fuzzhelp
