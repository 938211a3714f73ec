// The C boundary of the host API: every FM_ operation runs its body through Guarded, so that no
// exception unwinds into a C caller. Out of memory sets error code 1, anything else code 2, and the
// operation answers its fallback value.
#pragma once

#include "hostapi/types.h"

#include <memory>
#include <new>
#include <stdexcept>
#include <utility>

namespace hostapi::objects {

// Thrown inside an operation for an argument it cannot use (a null object, an index out of range):
// the boundary turns it into error code 2.
class InvalidArgument : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline void SetErrorCode(HostExceptionRecord* err, int32_t code) noexcept {
    if (err != nullptr) {
        err->code = code;
    }
}

// Runs body() and answers its value; on an exception sets the record's code and answers fallback.
template <typename Result, typename Body>
Result Guarded(HostExceptionRecord* err, Result fallback, Body&& body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        SetErrorCode(err, kHostErrorOutOfMemory);
    } catch (...) {
        SetErrorCode(err, kHostErrorGeneral);
    }
    return fallback;
}

// The same for operations that answer nothing.
template <typename Body>
void GuardedVoid(HostExceptionRecord* err, Body&& body) noexcept {
    try {
        body();
    } catch (const std::bad_alloc&) {
        SetErrorCode(err, kHostErrorOutOfMemory);
    } catch (...) {
        SetErrorCode(err, kHostErrorGeneral);
    }
}

// The object behind a pointer an operation needs; a null pointer is an invalid argument.
template <typename T>
T& Need(T* object) {
    if (object == nullptr) {
        throw InvalidArgument("null host object");
    }
    return *object;
}

// An operation that reads an object: body(object) answers the result.
template <typename T, typename Result, typename Body>
Result Query(const T* self, HostExceptionRecord* err, Result fallback, Body&& body) noexcept {
    return Guarded(err, fallback, [&] { return static_cast<Result>(body(Need(self))); });
}

// An operation that changes an object: body(object).
template <typename T, typename Body>
void Update(T* self, HostExceptionRecord* err, Body&& body) noexcept {
    GuardedVoid(err, [&] { body(Need(self)); });
}

// A new object for a Constructor: owned by the caller from here on, released by its Delete.
template <typename T, typename... Args>
T* NewObject(Args&&... args) {
    return std::make_unique<T>(std::forward<Args>(args)...).release();
}

// Releases an object that a Constructor handed out (null is fine).
template <typename T>
void DeleteObject(T* object) noexcept {
    std::unique_ptr<T> owned(object);
}

} // namespace hostapi::objects
