// The one-byte mask with which stored passwords are scrambled (Account and
// Users tables, the administrator Password setting). Databases written with
// one value can be read only with the same value.
#pragma once

#include <cstdint>

constexpr std::uint8_t kScrambleKey = 0x5A;
