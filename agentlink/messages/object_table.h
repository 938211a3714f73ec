// The plug-in's table of the host objects it has handed out to the agent. An object crosses the link as
// a token of this table with its kind, never as its address: the service looks each token up with the
// kind its operation needs, and a token of another kind, an unknown token or a token of an earlier
// agent instance is refused without touching any object.
//
// A token is handed out once per object and kind in an agent instance (asking again answers the same
// token). Objects that the agent made with a Constructor are the agent's own: only those may be deleted
// through the link, after which their token is withdrawn. The table is emptied when an agent instance
// ends; its tokens then name nothing.
#pragma once

#include "agentlink/agent_object_handle.h"

#include <cstddef>
#include <cstdint>

namespace vell::agentlink {

// At most this many objects are handed out to one agent instance at a time.
inline constexpr size_t kMaxHandedOutObjects = size_t{1} << 20;

// Hands out an object that the agent may use but not delete (the three objects of a forwarded call,
// an object that an operation answers). A null object is handed out as token 0, which names no object.
// Answers token 0 with the kind when the table is full.
AgentObjectHandle HandOut(const void* object, AgentObjectKind kind);
// Hands out an object that the agent made and owns: it may delete it. False when the table is full.
// A null object is handed out as token 0.
bool HandOutOwned(const void* object, AgentObjectKind kind, AgentObjectHandle& handle);

// The object of a token when the handle carries the kind asked for and the token is one of this agent
// instance's; token 0 answers a null object. False (and no object) otherwise.
bool LookUpHandedOut(const AgentObjectHandle& handle, AgentObjectKind kind, void*& object);
// The same for a Delete: the token must also name an object the agent owns (or be 0).
bool LookUpOwnedHandedOut(const AgentObjectHandle& handle, AgentObjectKind kind, void*& object);
// Withdraws a token after its object was deleted.
void WithdrawHandedOut(const AgentObjectHandle& handle);

// Forgets every token of the agent instance that ended; the next instance's tokens differ from them. The
// objects that instance made and never deleted are kept for ReleaseAbandonedObjects: the instance's last
// request may still be served while it is reset.
void ResetHandedOutObjects();

// Deletes the objects that ended agent instances made and never deleted. Runs on the thread that serves
// the host-API messages, between requests, or once the link has stopped.
void ReleaseAbandonedObjects();

// The number of tokens handed out to the current agent instance.
size_t HandedOutObjectCount();

// Typed forms of the look-ups, for the host's classes.
template <typename T>
bool LookUpHandedOut(const AgentObjectHandle& handle, AgentObjectKind kind, T*& object) {
    void* found = nullptr;
    if (!LookUpHandedOut(handle, kind, found))
        return false;
    object = static_cast<T*>(found);
    return true;
}

template <typename T>
bool LookUpOwnedHandedOut(const AgentObjectHandle& handle, AgentObjectKind kind, T*& object) {
    void* found = nullptr;
    if (!LookUpOwnedHandedOut(handle, kind, found))
        return false;
    object = static_cast<T*>(found);
    return true;
}

} // namespace vell::agentlink
