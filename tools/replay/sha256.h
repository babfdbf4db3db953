/*
 * DESCRIPTION: SHA-256 of a file, for the verdict of a verified recording: the
 * name a table keeps a recording under, which no two recordings share.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace replay {

class Sha256 {
public:
    void add(const void *data, size_t size);
    /* The digest in lowercase hexadecimal; the hash takes nothing more after. */
    std::string hex();

private:
    void block(const uint8_t *p);
    uint32_t h_[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    uint8_t buffer_[64] = {};
    size_t used_ = 0;
    uint64_t bytes_ = 0;
};

/* The digest of a text, and of a regular file's bytes (false when it is not
   one or cannot be read). */
std::string sha256_of(std::string_view text);
bool sha256_of_file(const std::string &path, std::string &hex);

} // namespace replay
