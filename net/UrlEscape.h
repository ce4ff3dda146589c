#pragma once
#include <string>

// A URL's path or query as it goes on the wire: ASCII only, the way browsers
// send it. Escapes already in the text (%xx) stay exactly as written; every
// character outside printable ASCII, and space, '"', '<', '>', '`', '{' and
// '}', becomes the %XX escapes of its UTF-8 bytes. A lone surrogate counts
// as U+FFFD.
std::wstring WireForm(const std::wstring& text);

// A whole URL for a client that takes 8-bit text: the scheme and the host
// as written, everything from the path on in its wire form.
std::wstring WireUrl(const std::wstring& url);

// One query value, escaped so that it stays one value: everything but
// letters, digits and "-._~" becomes %XX escapes of its UTF-8 bytes.
std::wstring EscapeQueryValue(const std::wstring& value);
