// Arbitrary payloads as requests and answers: a request is taken only as one of three
// two-byte headers, and an accepted answer encodes back to the very payload.
#include "sdcard/sdmessages.h"
#include "fuzz/quietprotobuf.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 256 * 1024)
        return 0;
    const char* bytes = reinterpret_cast<const char*>(data);
    const int length = static_cast<int>(size);
    int type = -1;
    if (sdcard::decodeRequest(bytes, length, &type) &&
        sdcard::encodeRequest(static_cast<sdcard::RequestType>(type)) != QByteArray(bytes, length))
        std::abort();
    sdcard::Answer answer;
    if (sdcard::decodeAnswer(bytes, length, &answer) != sdcard::AnswerFault::None)
        return 0;
    QByteArray again;
    switch (answer.type) {
    case sdcard::TSearchFileDir:
        again = sdcard::encodeAnswer(answer.type, answer.searchDir);
        break;
    case sdcard::TBodyDimension:
        again = sdcard::encodeAnswer(answer.type, answer.body);
        break;
    case sdcard::TSaveFileDir:
        again = sdcard::encodeAnswer(answer.type, answer.saveDir);
        break;
    }
    if (again != QByteArray(bytes, length))
        std::abort();
    return 0;
}
