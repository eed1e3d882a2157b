#pragma once
// Protocol Buffers writes a line to stderr for each message it cannot parse (a required
// field missing, for one); a fuzz target meets thousands a second, hundreds of megabytes a
// minute, which slow the run and bury a real report. A target that parses messages, itself
// or through the code it drives, includes this header: the library's log goes nowhere from
// the start (its fatal errors still end the run).
#include <google/protobuf/stubs/logging.h>

namespace fuzzquiet {

inline const bool kProtobufLogSilenced = [] {
    google::protobuf::SetLogHandler(nullptr);
    return true;
}();

}  // namespace fuzzquiet
