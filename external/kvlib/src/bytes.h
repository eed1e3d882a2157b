/*
 * Values are stored as their raw in-memory bytes, untagged, so they must be read back with the
 * same types in the same order.
 */
#pragma once
// Little byte writer/reader for the recording chunks and solver checkpoints.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace kvlib {

struct ByteWriter {
    std::vector<uint8_t>& b;
    explicit ByteWriter(std::vector<uint8_t>& buf) : b(buf) {}
    void raw(const void* p, size_t n) {
        const uint8_t* c = static_cast<const uint8_t*>(p);
        b.insert(b.end(), c, c + n);
    }
    template <class T>
    void put(const T& v) {
        raw(&v, sizeof v);
    }
};

struct ByteReader {
    const uint8_t* p;
    size_t n, at = 0;
    bool ok = true;
    ByteReader(const uint8_t* data, size_t len) : p(data), n(len) {}
    bool raw(void* out, size_t len) {
        // Comparing against n - at avoids the overflow at + len could have; one short read leaves
        // ok false, so later reads fail too, outputs untouched.
        if (!ok || len > n - at) return ok = false;
        std::memcpy(out, p + at, len);
        at += len;
        return true;
    }
    template <class T>
    bool get(T& v) {
        return raw(&v, sizeof v);
    }
};

}  // namespace kvlib
