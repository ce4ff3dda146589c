#pragma once
#include <string>

// Fetches url (query included) and decodes at most capacity bytes of its body
// as the server's UTF-8 text. False, with content untouched, when nothing
// could be read. The status code is not looked at: an error page is a body.
bool GetContent(const std::wstring& url, std::wstring& content, unsigned long capacity);

// Downloads url into filePath. True only when the server answered 2xx and the
// whole body arrived; otherwise false and no file at filePath.
bool HttpPost(const std::wstring& url, const std::wstring& filePath);

// The same; *httpStatus receives the server's status code, or 0 when no
// answer arrived (unreachable host, broken connection).
bool HttpPost(const std::wstring& url, const std::wstring& filePath, int* httpStatus);
