// Splits work on rows across the processors the process may run on.
#pragma once

#include <cstdint>
#include <functional>

namespace vell::images {

// Calls work(begin, end) on consecutive bands that together cover rows 0 to count, on up to one thread
// per processor the process may run on, each band at least minRows long; returns when every band is done.
void ParallelRows(uint32_t count, uint32_t minRows, const std::function<void(uint32_t, uint32_t)>& work);

} // namespace vell::images
