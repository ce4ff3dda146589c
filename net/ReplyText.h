#pragma once
#include <cstddef>
#include <string>

// Turns the bytes of a server reply into text. Decoding stops at the first
// zero byte, at a byte that cannot start a character (a stray continuation
// byte or the lead of a four-byte sequence), or at the end of the data; a
// sequence cut short by the end takes zero for its missing bytes.
std::wstring DecodeReplyText(const char* data, std::size_t size);
