// The host's parameter list: an ordered list of data, each a copy of what was pushed. Elements keep
// their address while they are in the list; an element taken off by PopBack stays owned by the list
// (valid, and not to be deleted by the caller) until the list is cleared or deleted.
#pragma once

#include "objects/data.h"

#include <memory>
#include <vector>

struct HostDataVect {
    std::vector<std::unique_ptr<HostData>> items;
    std::vector<std::unique_ptr<HostData>> popped;

    // The element at position; throws InvalidArgument when there is none.
    const HostData& At(uint32_t position) const;
};
