/*
 * Turns a byte count into the short text the window shows, by picking the first unit whose bound
 * the count lies below.
 */
#include "download/FormatSize.h"

#include <cstdio>

std::wstring FormatSize(uint64_t bytes) {
    struct Unit {
        uint64_t below;
        double divisor;
        const char* format;
    };
    static const Unit units[] = {
        {1ull << 10, 1.0, "%.0fB"},
        {1ull << 20, 1024.0, "%.2fKB"},
        {1ull << 30, 1048576.0, "%.2fMB"},
        {1ull << 40, 1073741824.0, "%.2fGB"},
    };
    // Used when no bound is reached, that is from 1099511627776 bytes on.
    const char* format = "%.2fTB";
    double divisor = 1099511627776.0;
    for (const Unit& u : units) {
        if (bytes < u.below) {
            format = u.format;
            divisor = u.divisor;
            break;
        }
    }
    // The text is ASCII only, so it widens byte by byte.
    char text[32];
    // Example: 5242880 lies below 1 << 30, so it is divided by 1048576.0 and gives "5.00MB".
    int n = std::snprintf(text, sizeof text, format, static_cast<double>(bytes) / divisor);
    return n > 0 ? std::wstring(text, text + n) : std::wstring();
}
