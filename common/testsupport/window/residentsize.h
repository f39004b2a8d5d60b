#pragma once

// The process's memory, for tests that show a long run does not grow it.

#include <cstdio>

#include <unistd.h>

/// The process's resident set size in bytes, from /proc.
inline long long ResidentBytes()
{
    long long pages = 0, resident = 0;
    if (FILE *statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%lld %lld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return resident * sysconf(_SC_PAGESIZE);
}

/// True in a build with AddressSanitizer, whose quarantine makes the
/// resident size grow with every allocation.
constexpr bool AddressSanitized =
#if defined(__SANITIZE_ADDRESS__)
    true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    true;
#else
    false;
#endif
#else
    false;
#endif
