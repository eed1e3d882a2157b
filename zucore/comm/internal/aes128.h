#pragma once
// AES-128 forward cipher (FIPS-197): key expansion and the encipherment of 16-byte blocks.
// No mode of its own; callers encipher blocks one by one (electronic codebook).
#include <cstddef>
#include <cstdint>

namespace zucore::comm {

class Aes128
{
public:
    static constexpr size_t kBlockSize = 16;
    static constexpr size_t kKeySize = 16;

    // Expands the key into the eleven round keys.
    explicit Aes128(const uint8_t key[kKeySize]);
    // Wipes the round keys.
    ~Aes128();
    Aes128(const Aes128&) = delete;
    Aes128& operator=(const Aes128&) = delete;

    // Enciphers one block; in and out may be the same bytes.
    void encryptBlock(const uint8_t in[kBlockSize], uint8_t out[kBlockSize]) const;
    // Enciphers every complete block of data in place; a shorter tail stays as it is.
    void encryptBlocks(uint8_t* data, size_t size) const;

private:
    uint32_t roundKeys_[44];
};

// Overwrites n bytes in a way the compiler keeps.
void wipeBytes(void* p, size_t n);

}  // namespace zucore::comm
