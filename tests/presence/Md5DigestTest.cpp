/*
 * Checks MD5 against known digests, both through the one-call Md5Hex and through an Md5Digest that
 * is fed in pieces by Update and closed by Final, which leaves 16 raw bytes in digest.
 */
#include "presence/Md5Digest.h"

#include <gtest/gtest.h>

#include <string>

TEST(Md5Digest, Rfc1321TestSuite)
{
    const struct {
        const char* text;
        const char* digest;
    } suite[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& c : suite)
        EXPECT_EQ(Md5Hex(c.text), c.digest) << '"' << c.text << '"';
}

TEST(Md5Digest, LengthsAroundThePaddingBoundary)
{
    // Padding adds at least one byte and an 8-byte length: 55 + 1 + 8 fills one 64-byte block
    // exactly, while 56 needs a second. 63 to 65 cross the block size itself.
    const struct {
        std::size_t length;
        const char* digest;
    } cases[] = {
        {55, "ef1772b6dff9a122358552954ad0df65"}, {56, "3b0c8ac703f828b04c6c197006d17218"},
        {63, "b06521f39153d618550606be297466d5"}, {64, "014842d480b571495a4a0363793f7367"},
        {65, "c743a45e0d2e6a95cb859adae0248435"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Md5Hex(std::string(c.length, 'a')), c.digest) << c.length;
}

TEST(Md5Digest, SplitUpdatesGiveTheDigestOfOneUpdate)
{
    const std::string text = "12345678901234567890123456789012345678901234567890123456789012345678901234567890";
    // 0 tries an empty update, 55 to 65 split around the first block, and 79 leaves a single byte
    // for the loop.
    for (std::size_t first : {0u, 1u, 7u, 55u, 63u, 64u, 65u, 79u}) {
        Md5Digest md5;
        md5.Update(text.data(), first);
        for (std::size_t at = first; at < text.size(); at += 3)
            md5.Update(text.data() + at, std::min<std::size_t>(3, text.size() - at));
        md5.Final();
        char hex[33];
        for (int i = 0; i < 16; ++i)
            std::snprintf(hex + 2 * i, 3, "%02x", md5.digest[i]);
        EXPECT_STREQ(hex, "57edf4a22be3c955ac49da2e2107b67a") << first;
        // The context starts over after Final.
        md5.Update("abc", 3);
        md5.Final();
        // 0x90 is the first byte of the digest of "abc".
        EXPECT_EQ(md5.digest[0], 0x90);
    }
}
