#pragma once
// Pseudo-terminal pairs for test peers and benchmarks.
//
// The kernel hands a closed pair's number to the next process that asks, so a program
// under test that goes on probing an old port path can open another test's terminal and
// hold its port lock. open() returns only numbers that no other live process took through
// it: a process keeps each number it took (a lock on a claim file) until it exits.
#include <string>

namespace ptyclaim {

// openpty(3) in raw mode; `path` is the slave's. False with errno set when none was made.
bool open(int* master, int* slave, std::string* path);

} // namespace ptyclaim
