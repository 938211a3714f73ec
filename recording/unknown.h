// The root of the recording engine's objects: reference-counted objects behind interfaces, each
// interface named by a 16-byte identifier that QueryInterface compares byte for byte.
#pragma once

#include "recording/engine_status.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <new>
#include <utility>

namespace vell::recording {

struct InterfaceID {
    std::array<uint8_t, 16> bytes{};

    // From the text form "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX", bytes in the order they are written.
    static consteval InterfaceID Parse(const char (&text)[37]) {
        InterfaceID id;
        size_t at = 0;
        for (size_t i = 0; i < 36; ++i) {
            if (text[i] == '-')
                continue;
            id.bytes[at / 2] = uint8_t(id.bytes[at / 2] << 4 | HexDigit(text[i]));
            ++at;
        }
        if (at != 32)
            throw "an interface identifier has 32 hexadecimal digits";
        return id;
    }

    friend constexpr bool operator==(const InterfaceID&, const InterfaceID&) = default;

private:
    static consteval uint8_t HexDigit(char c) {
        if (c >= '0' && c <= '9')
            return uint8_t(c - '0');
        if (c >= 'A' && c <= 'F')
            return uint8_t(c - 'A' + 10);
        if (c >= 'a' && c <= 'f')
            return uint8_t(c - 'a' + 10);
        throw "not a hexadecimal digit";
    }
};

class IUnknown {
public:
    static constexpr InterfaceID kIID = InterfaceID::Parse("00000000-0000-0000-C000-000000000046");

    // A null `out` answers err::kComInvalidArgument. Otherwise *out := this object with a new reference
    // for an identifier it implements (S_OK), or null (err::kComNoInterface).
    virtual int32_t QueryInterface(InterfaceID iid, void** out) = 0;
    // Change the reference count by one, atomically, and answer the new count; the object destroys
    // itself when Release brings it to 0.
    virtual int32_t AddRef() = 0;
    virtual int32_t Release() = 0;

protected:
    // Objects go only through Release.
    virtual ~IUnknown() = default;
};

// The reference count and QueryInterface of an object that implements one interface (besides
// IUnknown). The count starts at 1: the creator's reference.
template <class Interface>
class RefCounted : public Interface {
public:
    int32_t QueryInterface(InterfaceID iid, void** out) override {
        if (out == nullptr)
            return err::kComInvalidArgument;
        *out = nullptr;
        Interface* self = this;
        if (iid == Interface::kIID)
            *out = self;
        else if (iid == IUnknown::kIID)
            *out = static_cast<IUnknown*>(self);
        else
            return err::kComNoInterface;
        AddRef();
        return err::kNoError;
    }
    int32_t AddRef() override { return count_.fetch_add(1) + 1; }
    int32_t Release() override {
        const int32_t count = count_.fetch_sub(1) - 1;
        if (count == 0)
            delete this;
        return count;
    }

private:
    std::atomic<int32_t> count_{1};
};

// An owned reference to an engine object, given back when the owner goes.
template <class T>
class RefPtr {
public:
    RefPtr() = default;
    // Takes over a reference the caller holds.
    static RefPtr Adopt(T* object) {
        RefPtr ref;
        ref.object_ = object;
        return ref;
    }
    RefPtr(const RefPtr& other) : object_(other.object_) {
        if (object_)
            object_->AddRef();
    }
    RefPtr(RefPtr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    RefPtr& operator=(RefPtr other) noexcept {
        std::swap(object_, other.object_);
        return *this;
    }
    ~RefPtr() { Reset(); }

    T* get() const { return object_; }
    T* operator->() const { return object_; }
    T& operator*() const { return *object_; }
    explicit operator bool() const { return object_ != nullptr; }

    void Reset() {
        if (T* object = std::exchange(object_, nullptr))
            object->Release();
    }
    // For an out parameter that hands over a reference: gives back the present one first.
    T** Receive() {
        Reset();
        return &object_;
    }
    // Hands the reference to the caller.
    T* Detach() { return std::exchange(object_, nullptr); }

private:
    T* object_ = nullptr;
};

// A new object of class T with the creator's reference; null when it cannot be allocated.
template <class T, class... Args>
RefPtr<T> MakeRef(Args&&... args) {
    return RefPtr<T>::Adopt(new (std::nothrow) T(std::forward<Args>(args)...));
}

// How the engine's factories make an object: a null `out` answers err::kComInvalidArgument; otherwise
// *out is cleared, a T is allocated (err::kComOutOfMemory when it cannot be) and `init` runs on it. When
// init fails the object is released and its status is the answer; otherwise *out receives the object
// with its one reference.
template <class T, class I, class Init>
int32_t CreateObject(I** out, Init init) {
    if (out == nullptr)
        return err::kComInvalidArgument;
    *out = nullptr;
    RefPtr<T> object = MakeRef<T>();
    if (!object)
        return err::kComOutOfMemory;
    if (const int32_t status = init(*object); !Succeeded(status))
        return status;
    *out = object.Detach();
    return err::kNoError;
}

// The object's interface I with a reference of its own, or null when it has no such interface.
template <class I>
RefPtr<I> QueryInterfaceAs(IUnknown& object) {
    void* found = nullptr;
    if (!Succeeded(object.QueryInterface(I::kIID, &found)))
        return {};
    return RefPtr<I>::Adopt(static_cast<I*>(found));
}

} // namespace vell::recording
