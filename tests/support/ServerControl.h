#pragma once
// The local distribution server around a test (tests/net/run_with_server.sh):
// its address, its file root, its fault switches and its request record
// (see tools/distserver/server.py).
#include "WinTestSupport.h"
#include "net/HttpClient.h"

#include <gtest/gtest.h>

namespace testsupport {

inline std::wstring ServerUrl() { return Env(L"DISTSERVER_URL"); }

// The server's file root, served under /files/.
inline std::wstring ServerRoot() { return WinPath(Env(L"DISTSERVER_ROOT")); }

// Sets fault switches, e.g. L"path=/files/a.bin&drop_after=1000".
inline void Control(const std::wstring& query) {
    std::wstring reply;
    ASSERT_TRUE(GetContent(ServerUrl() + L"/__control?" + query, reply, 20480)) << Narrow(query);
}

// What the server recorded for a path: {"hits": N, "last": {...}}.
inline std::wstring Stats(const std::wstring& path, bool clear = false) {
    std::wstring reply;
    EXPECT_TRUE(GetContent(ServerUrl() + L"/__stats?path=" + path + (clear ? L"&clear=1" : L""), reply, 65536));
    return reply;
}

inline int Hits(const std::wstring& path, bool clear = false) {
    std::wstring stats = Stats(path, clear);
    std::wstring::size_type at = stats.find(L"\"hits\": ");
    return at == std::wstring::npos ? -1 : _wtoi(stats.c_str() + at + 8);
}

}  // namespace testsupport
