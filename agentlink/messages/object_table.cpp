#include "agentlink/messages/object_table.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace vell::link {
namespace {

struct Entry {
    void* object;
    uint32_t kind;
    bool owned;
};

// Tokens carry the agent instance in their high half and a serial number in their low half, so a token
// of an earlier instance never names an object of a later one.
class ObjectTable {
public:
    static ObjectTable& Instance() {
        static ObjectTable table;
        return table;
    }

    bool HandOut(const void* object, AgentObjectKind kind, bool owned, AgentObjectHandle& handle) {
        handle = {0, kind};
        if (object == nullptr)
            return true;
        std::lock_guard lock(mutex_);
        const Key key{reinterpret_cast<uintptr_t>(object), kind};
        if (auto known = tokens_.find(key); known != tokens_.end()) {
            entries_[known->second].owned |= owned;
            handle.object = known->second;
            return true;
        }
        if (entries_.size() >= kMaxHandedOutObjects || nextSerial_ == 0)
            return false;
        const uint64_t token = uint64_t{instance_} << 32 | nextSerial_++;
        entries_.emplace(token, Entry{const_cast<void*>(object), kind, owned});
        tokens_.emplace(key, token);
        handle.object = token;
        return true;
    }

    bool LookUp(const AgentObjectHandle& handle, AgentObjectKind kind, bool mustBeOwned, void*& object) {
        object = nullptr;
        const uint64_t token = handle.object;
        if (token == 0)
            return true;
        if (handle.kind != kind)
            return false;
        std::lock_guard lock(mutex_);
        auto found = entries_.find(token);
        if (found == entries_.end() || found->second.kind != kind || (mustBeOwned && !found->second.owned))
            return false;
        object = found->second.object;
        return true;
    }

    void Withdraw(const AgentObjectHandle& handle) {
        const uint64_t token = handle.object;
        std::lock_guard lock(mutex_);
        auto found = entries_.find(token);
        if (found == entries_.end())
            return;
        tokens_.erase(Key{reinterpret_cast<uintptr_t>(found->second.object), found->second.kind});
        entries_.erase(found);
    }

    void Reset() {
        std::lock_guard lock(mutex_);
        entries_.clear();
        tokens_.clear();
        ++instance_;
        nextSerial_ = 1;
    }

    size_t Count() {
        std::lock_guard lock(mutex_);
        return entries_.size();
    }

private:
    using Key = std::pair<uintptr_t, uint32_t>;

    std::mutex mutex_;
    uint32_t instance_ = 1;
    uint32_t nextSerial_ = 1;
    std::unordered_map<uint64_t, Entry> entries_;
    std::map<Key, uint64_t> tokens_;
};

} // namespace

AgentObjectHandle HandOut(const void* object, AgentObjectKind kind) {
    AgentObjectHandle handle{};
    ObjectTable::Instance().HandOut(object, kind, false, handle);
    return handle;
}

bool HandOutOwned(const void* object, AgentObjectKind kind, AgentObjectHandle& handle) {
    return ObjectTable::Instance().HandOut(object, kind, true, handle);
}

bool LookUpHandedOut(const AgentObjectHandle& handle, AgentObjectKind kind, void*& object) {
    return ObjectTable::Instance().LookUp(handle, kind, false, object);
}

bool LookUpOwnedHandedOut(const AgentObjectHandle& handle, AgentObjectKind kind, void*& object) {
    return ObjectTable::Instance().LookUp(handle, kind, true, object);
}

void WithdrawHandedOut(const AgentObjectHandle& handle) {
    ObjectTable::Instance().Withdraw(handle);
}

void ResetHandedOutObjects() {
    ObjectTable::Instance().Reset();
}

size_t HandedOutObjectCount() {
    return ObjectTable::Instance().Count();
}

} // namespace vell::link
