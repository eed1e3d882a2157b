// The start of every fuzz target that has no start of its own: only the --help answer. A
// target that defines LLVMFuzzerInitialize itself calls fuzzhelp::answerHelp first.
#include "fuzz/support/fuzzhelp.h"

extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzzhelp::answerHelp(*argc, *argv);
    return 0;
}
