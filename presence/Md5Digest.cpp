/*
 * Wraps nettle's MD5 functions in a class that owns its context, and builds the hexadecimal form
 * from the 16 result bytes.
 */
#include "presence/Md5Digest.h"

#include <nettle/md5.h>

#include <cstring>

struct Md5Digest::Context {
    md5_ctx ctx;
};

Md5Digest::Md5Digest() : m_context(new Context)
{
    Init();
}

Md5Digest::~Md5Digest()
{
    std::memset(&m_context->ctx, 0, sizeof m_context->ctx);
    delete m_context;
}

void Md5Digest::Init()
{
    md5_init(&m_context->ctx);
}

void Md5Digest::Update(const void* bytes, std::size_t length)
{
    md5_update(&m_context->ctx, length, static_cast<const uint8_t*>(bytes));
}

void Md5Digest::Final()
{
    md5_digest(&m_context->ctx, sizeof digest, digest);
    std::memset(&m_context->ctx, 0, sizeof m_context->ctx);
    // Set up again after the wipe, so that the object can take a new text without a call to
    // Init().
    md5_init(&m_context->ctx);
}

std::string Md5Hex(const std::string& text)
{
    Md5Digest md5;
    md5.Update(text.data(), text.size());
    md5.Final();
    static const char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(32);
    for (std::uint8_t b : md5.digest) {
        // High half first, so the byte 0x4f becomes "4f" and leading zeros are kept.
        out += hex[b >> 4];
        out += hex[b & 15];
    }
    return out;
}
