/*
 * Maps host objects to 64-bit tokens, one table per process, guarded by a single mutex. HandOut
 * reuses the token of a known object and kind through the tokens_ index, or mints a new one from
 * the instance number and a serial. LookUp finds the object only when both the handle's kind and
 * the stored kind match the kind asked for. Withdraw removes a token from both maps. Reset sets
 * the owned entries aside in abandoned_, clears both maps and starts a new instance.
 * ReleaseAbandonedObjects later deletes the entries set aside, outside the lock.
 */
#include "agentlink/messages/object_table.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "hostapi/fm_api.h"

namespace vell::agentlink {
namespace {

// owned becomes true once any hand-out of the object and kind is owned, and stays so while the
// entry lives.
struct Entry {
    void* object;
    uint32_t kind;
    bool owned;
};

// Tokens carry the agent instance in their high half and a serial number in their low half, so a token
// of an earlier instance never names an object of a later one.
class ObjectTable {
public:
    // Function-local static, built on first use and shared by every free function below.
    static ObjectTable& Instance() {
        static ObjectTable table;
        return table;
    }

    bool HandOut(const void* object, AgentObjectKind kind, bool owned, AgentObjectHandle& handle) {
        // Set before any early return, so both a null object and a refusal leave token 0 with the
        // kind.
        handle = {0, kind};
        if (object == nullptr)
            return true;
        std::lock_guard lock(mutex_);
        const Key key{reinterpret_cast<uintptr_t>(object), kind};
        if (auto known = tokens_.find(key); known != tokens_.end()) {
            // A repeated hand-out answers the same token. The |= lets an owned hand-out upgrade a
            // borrowed entry but never downgrade it.
            entries_[known->second].owned |= owned;
            handle.object = known->second;
            return true;
        }
        // Checked only for new objects, so objects already in the table keep answering. A serial
        // of 0 means the counter wrapped past its maximum; new tokens are then refused until Reset
        // restarts it.
        if (entries_.size() >= kMaxHandedOutObjects || nextSerial_ == 0)
            return false;
        // For example, instance 2 and serial 5 give 0x0000000200000005. The serial is at least 1
        // here, so a minted token is never 0.
        const uint64_t token = uint64_t{instance_} << 32 | nextSerial_++;
        entries_.emplace(token, Entry{const_cast<void*>(object), kind, owned});
        tokens_.emplace(key, token);
        handle.object = token;
        return true;
    }

    bool LookUp(const AgentObjectHandle& handle, AgentObjectKind kind, bool mustBeOwned, void*& object) {
        object = nullptr;
        const uint64_t token = handle.object;
        // Token 0 answers null with success whatever kind is asked for.
        if (token == 0)
            return true;
        // Refused before taking the lock when the handle claims another kind.
        if (handle.kind != kind)
            return false;
        std::lock_guard lock(mutex_);
        auto found = entries_.find(token);
        // The stored kind is checked too, so a handle relabelled with the asked kind still fails.
        if (found == entries_.end() || found->second.kind != kind || (mustBeOwned && !found->second.owned))
            return false;
        object = found->second.object;
        return true;
    }

    // An unknown token is ignored. The kind is not checked; the entry's own address and kind
    // rebuild the reverse key.
    void Withdraw(const AgentObjectHandle& handle) {
        const uint64_t token = handle.object;
        std::lock_guard lock(mutex_);
        auto found = entries_.find(token);
        if (found == entries_.end())
            return;
        tokens_.erase(Key{reinterpret_cast<uintptr_t>(found->second.object), found->second.kind});
        entries_.erase(found);
    }

    // Borrowed entries are simply dropped. Bumping instance_ changes the high half of every later
    // token, so old tokens miss in entries_.
    void Reset() {
        std::lock_guard lock(mutex_);
        for (const auto& [token, entry] : entries_)
            if (entry.owned)
                abandoned_.push_back(entry);
        entries_.clear();
        tokens_.clear();
        ++instance_;
        nextSerial_ = 1;
    }

    // exchange empties the list under the lock, so a second call returns nothing and no object is
    // deleted twice.
    std::vector<Entry> TakeAbandoned() {
        std::lock_guard lock(mutex_);
        return std::exchange(abandoned_, {});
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
    std::vector<Entry> abandoned_;
    // Reverse index from address and kind to token, kept in step with entries_ by HandOut,
    // Withdraw and Reset.
    std::map<Key, uint64_t> tokens_;
};

} // namespace

AgentObjectHandle HandOut(const void* object, AgentObjectKind kind) {
    AgentObjectHandle handle{};
    // The result is dropped; on a full table the handle is left as token 0 with the kind.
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

namespace {

// Error details are discarded, and a kind outside the switch deletes nothing.
void DeleteObject(void* object, uint32_t kind) {
    HostExceptionRecord err{kHostErrorVersion, kHostErrorNone};
    switch (kind) {
    case kKindBinaryData:
        FM_BinaryData_Delete(static_cast<HostBinaryData*>(object), &err);
        break;
    case kKindData:
        FM_Data_Delete(static_cast<HostData*>(object), &err);
        break;
    case kKindDataVect:
        FM_DataVect_Delete(static_cast<HostDataVect*>(object), &err);
        break;
    case kKindDateTime:
        FM_DateTime_Delete(static_cast<HostDateTime*>(object), &err);
        break;
    case kKindExprEnv:
        FM_ExprEnv_Delete(static_cast<HostExprEnv*>(object), &err);
        break;
    case kKindQuadChar:
        FM_QuadChar_Delete(static_cast<HostQuadChar*>(object), &err);
        break;
    case kKindCharacterStyle:
        FM_CharacterStyle_Delete(static_cast<HostCharacterStyle*>(object), &err);
        break;
    case kKindColor:
        FM_Color_Delete(static_cast<HostColor*>(object), &err);
        break;
    case kKindFixPt:
        FM_FixPt_Delete(static_cast<HostFixPt*>(object), &err);
        break;
    case kKindText:
        FM_Text_Delete(static_cast<HostText*>(object), &err);
        break;
    case kKindLocale:
        FM_Locale_Delete(static_cast<HostLocale*>(object), &err);
        break;
    default:
        break;
    }
}

} // namespace

void ReleaseAbandonedObjects() {
    // The deletions run after TakeAbandoned has released the table's lock.
    for (const Entry& entry : ObjectTable::Instance().TakeAbandoned())
        DeleteObject(entry.object, entry.kind);
}

size_t HandedOutObjectCount() {
    return ObjectTable::Instance().Count();
}

} // namespace vell::agentlink
