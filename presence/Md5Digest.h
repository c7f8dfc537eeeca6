// MD5 (RFC 1321) for the SIP digest responses of the presence agent: the
// hashing context and the lower-case hexadecimal text the responses carry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class Md5Digest {
public:
    Md5Digest();
    ~Md5Digest();
    Md5Digest(const Md5Digest&) = delete;
    Md5Digest& operator=(const Md5Digest&) = delete;

    // Starts a new hash.
    void Init();
    // Feeds bytes; any number of calls of any sizes.
    void Update(const void* bytes, std::size_t length);
    // Ends the hash: digest holds the 16 result bytes, the context is wiped.
    void Final();

    std::uint8_t digest[16] = {};

private:
    struct Context;
    Context* m_context;
};

// The MD5 of the text's bytes as 32 lower-case hexadecimal characters.
std::string Md5Hex(const std::string& text);
