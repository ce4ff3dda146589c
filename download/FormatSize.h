#pragma once
#include <cstdint>
#include <string>

// A byte count as the window shows it: whole bytes below 1 KB, otherwise two
// decimals of the largest unit (powers of 1024) it reaches, up to TB.
// 1536 -> "1.50KB".
std::wstring FormatSize(uint64_t bytes);
