// The base of the host API's C++ wrappers: the check of the error record and the handle templates
// that the wrapper classes share. Every wrapper method makes one FM_ call with a record of its own
// ({version 1, code 0}) and checks the record afterwards with host::Check.
#pragma once

#include "hostapi/fm_api.h"
#include "hostapi/status.h"

#include <new>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace host {

// Error code 1 of the host: memory ran out.
class OutOfMemory : public std::bad_alloc {
public:
    const char* what() const noexcept override { return "the host ran out of memory"; }
};

// Error code 2 of the host: a general failure (a null object, an index out of range, bad input).
class HostError : public std::runtime_error {
public:
    HostError() : std::runtime_error("the host reported a failure") {}
};

// Raises for the two codes the host defines; any other code (0, or a transport code of the agent's
// proxy) is accepted.
inline void Check(const HostExceptionRecord& err) {
    if (err.code == kHostErrorOutOfMemory) {
        throw OutOfMemory();
    }
    if (err.code == kHostErrorGeneral) {
        throw HostError();
    }
}

namespace detail {

// Calls operation(record) with a fresh record, checks the record and answers the operation's result.
template <typename Operation>
auto Call(Operation&& operation) {
    HostExceptionRecord err{kHostErrorVersion, kHostErrorNone};
    if constexpr (std::is_void_v<std::invoke_result_t<Operation, HostExceptionRecord*>>) {
        operation(&err);
        Check(err);
    } else {
        auto result = operation(&err);
        Check(err);
        return result;
    }
}

// A host object that a call answered; null means the host failed to answer one.
template <typename T>
T* Require(T* object) {
    if (object == nullptr) {
        throw HostError();
    }
    return object;
}

// Calls an operation that answers a host object and requires the object.
template <typename Operation>
auto CallForObject(Operation&& operation) {
    return Require(Call(std::forward<Operation>(operation)));
}

// The pointer every wrapper holds. A view of a const object keeps it as non-const only to share one
// layout with the mutable views; the const views never hand it out or change through it.
template <typename Raw>
class Handle {
public:
    const Raw* get() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

protected:
    explicit Handle(Raw* p) : p_(p) {}
    explicit Handle(const Raw* p) : p_(const_cast<Raw*>(p)) {}
    Raw* p_;
};

// An owning wrapper: the view Ref with a pointer that the wrapper deletes with Delete. Move-only.
template <typename Ref, typename Raw, void (*Delete)(Raw*, HostExceptionRecord*)>
class Owned : public Ref {
public:
    ~Owned() { Reset(); }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    Owned(Owned&& other) noexcept : Ref(other.release()) {}
    Owned& operator=(Owned&& other) noexcept {
        if (this != &other) {
            Reset();
            this->p_ = other.release();
        }
        return *this;
    }

    // Gives up ownership: the caller deletes the object.
    Raw* release() noexcept { return std::exchange(this->p_, nullptr); }

protected:
    explicit Owned(Raw* p) : Ref(p) {}

private:
    void Reset() noexcept {
        if (this->p_ != nullptr) {
            HostExceptionRecord err{kHostErrorVersion, kHostErrorNone};
            Delete(std::exchange(this->p_, nullptr), &err);
        }
    }
};

} // namespace detail
} // namespace host
