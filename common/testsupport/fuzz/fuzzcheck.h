#pragma once

// Property checks for the fuzz targets: a failed check prints what failed and
// aborts, which libFuzzer reports as a finding with the input that caused it.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#define FUZZ_CHECK(condition)                                                                                          \
    do {                                                                                                               \
        if (!(condition)) {                                                                                            \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition);                         \
            std::abort();                                                                                              \
        }                                                                                                              \
    } while (false)

/// bits written in base (2, 8, 10 or 16) without a prefix; hexadecimal in upper
/// case unless lower is set.
inline std::string InBase(std::uint32_t bits, unsigned base, bool lower = false)
{
    const char *digits = lower ? "0123456789abcdef" : "0123456789ABCDEF";
    std::string out;
    do {
        out.insert(out.begin(), digits[bits % base]);
        bits /= base;
    } while (bits != 0);
    return out;
}

/// For a text of only blanks, an optional sign and decimal digits: its value,
/// if it fits the signed 32-bit range. A reference for the decimal grammar
/// written independently of the programs' reader.
inline bool DecimalReference(std::string_view digits, bool negative, std::int64_t &value)
{
    while (digits.size() > 1 && digits.front() == '0')
        digits.remove_prefix(1);
    if (digits.size() > 10)
        return false;
    value = 0;
    for (char c : digits)
        value = value * 10 + (c - '0');
    if (negative)
        value = -value;
    return value >= INT32_MIN && value <= INT32_MAX;
}
