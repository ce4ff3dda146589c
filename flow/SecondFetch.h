#pragma once
#include "stage/Outcome.h"

// The one rule for a package that failed a check (any check: hash, archive
// test, zip directory, records): it is fetched once more in the run; failing
// again, the run ends (the flow's endings), or, for the icon, goes on without it.
class SecondFetch {
public:
    // True the first time a package fails (fetch it again), false after.
    bool Allow(Package package) {
        bool& used = used_[static_cast<int>(package)];
        if (used) return false;
        used = true;
        return true;
    }
    bool Used(Package package) const { return used_[static_cast<int>(package)]; }

private:
    bool used_[kPackageCount] = {};
};
