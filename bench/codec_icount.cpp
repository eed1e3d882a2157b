// Instruction-count workload: decodes a fixed stream of 100,000 motion records. The loop
// is the function scripts/icount-gate.sh collects under callgrind; the program prints
// "records N" for the per-record division.
#include <cstdio>

#include "bench_stream.h"
#include "common/usage/usage.h"
#include "zucore/comm/msgcodec.h"

// C linkage gives the function a plain symbol name and noinline keeps it a separate function, so
// callgrind can collect it by name.
extern "C" __attribute__((noinline)) size_t vs_icount_decode_loop(zucore::comm::MsgCodec* codec,
                                                                   const uint8_t* bytes, size_t n)
{
    constexpr size_t kPiece = 64 * 1024;
    // Room for every motion frame one piece can complete: 65,536 / 37 + 1 = 1,772, that is 1,771
    // whole frames and one begun in the piece before.
    static zucore::comm::HWCP_MOTIONRECORD run[kPiece / 37 + 1];
    uint8_t record[128];
    size_t records = 0;
    for (size_t at = 0; at < n; at += kPiece) {
        records += codec->feedMotion(bytes + at, n - at < kPiece ? n - at : kPiece, run, sizeof run / sizeof run[0]);
        uint32_t id = 0;
        // Empties the queue before the next piece is fed. The loop ends only because decodeCurrent
        // moves past the message it was given; a decode that returns 0 is not counted.
        while (codec->currentMessageId(&id)) {
            codec->countMotionFrame();
            records += codec->decodeCurrent(zucore::comm::kMsgMotionRecord, record, sizeof record,
                                            true) != 0;
        }
    }
    return records;
}

const char* const kUsage = "usage: codec_icount\n"
                           "The instruction-count workload of scripts/icount-gate.sh: decodes a fixed stream of\n"
                           "100,000 motion records in vs_icount_decode_loop and prints \"records N\" (run it under\n"
                           "valgrind --tool=callgrind). --help prints this text.\n";

int main(int argc, char** argv)
{
    if (usage::printedOnRequest(argc, argv, kUsage))
        return 0;
    // The first argument is the frame count, the second the seed. Both are fixed, so runs stay
    // comparable, and the stream is built outside the measured function.
    const hubsim::wire::Stream s = vsbench::motionStream(100000, 100000);
    zucore::comm::MsgCodec codec;
    if (codec.create(zucore::comm::MsgCodec::Kova) != 1) {
        std::fprintf(stderr, "codec_icount: cannot create the codec\n");
        return 1;
    }
    const size_t records = vs_icount_decode_loop(&codec, s.bytes.data(), s.bytes.size());
    std::printf("records %zu\n", records);
    // A lost or surplus record gives exit code 1, so an instruction count from an incomplete
    // decode does not pass as a good run.
    return records == s.frames.size() ? 0 : 1;
}
