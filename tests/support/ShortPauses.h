#pragma once
// The setup's own pauses in a Windows unit test (sys::Pause): a test executable
// that links ShortPauses.cpp waits a fifth of each, so that its suites pay no
// whole countdowns and check intervals while events keep the product's order.
// What was asked is kept, so that a test can check the product's own values.
#include <vector>

namespace testsupport {

constexpr unsigned long kPauseDivisor = 5;

// The pauses asked since the last call, in order; forgets them.
std::vector<unsigned long> TakePauses();

}  // namespace testsupport
