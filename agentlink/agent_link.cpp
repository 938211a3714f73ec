#include "agentlink/agent_link.h"

#include "core/globals.h"

#include <sys/mman.h>

#include <cstddef>

namespace vell {
namespace {

constexpr size_t kSharedPageSize = kSharedGlobalsPageSize;

void* gSharedPage = nullptr;

} // namespace

bool StartAgentLink() {
    if (gSharedPage != nullptr)
        return true;
    void* page = mmap(nullptr, kSharedPageSize, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (page == MAP_FAILED)
        return false;
    gSharedPage = page;
    auto* globals = static_cast<VELLARIONGLOBALS*>(page);
    InitSharedGlobals(globals);
    SetSharedGlobals(globals);
    return true;
}

void StopAgentLink() {
    if (gSharedPage == nullptr)
        return;
    ResetSharedGlobals(SharedGlobals());
    SetSharedGlobals(nullptr);
    munmap(gSharedPage, kSharedPageSize);
    gSharedPage = nullptr;
}

} // namespace vell
