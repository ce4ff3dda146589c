#pragma once
#include <string>
#include <vector>

// The support log on the host: lines are kept in memory for the tests.
namespace HostLog {
struct Line {
    std::wstring tag;
    std::wstring text;
};
std::vector<Line> Take();  // the lines written since the last call
}
