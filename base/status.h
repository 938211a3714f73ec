// The outcome of an operation below the handlers: success, or an error code with an optional message.
// Only the handler boundary turns a failure into the "$code:message" result or the last-error record;
// an empty message there means the code's text from the error table.
#pragma once

#include "base/error_codes.h"

#include <concepts>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace vell {

class [[nodiscard]] Status {
public:
    Status() = default;
    Status(int32_t code, std::string message = {}) : code_(code), message_(std::move(message)) {} // NOLINT

    static Status Ok() { return {}; }

    bool ok() const { return code_ == err::kNoError; }
    explicit operator bool() const { return ok(); }
    int32_t code() const { return code_; }
    const std::string& message() const { return message_; }

    friend bool operator==(const Status& a, const Status& b) { return a.code_ == b.code_; }
    friend std::ostream& operator<<(std::ostream& out, const Status& s) {
        out << s.code_;
        if (!s.message_.empty())
            out << " (" << s.message_ << ")";
        return out;
    }

private:
    int32_t code_ = err::kNoError;
    std::string message_;
};

// A value or the Status of the failure that kept it from being made.
template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}          // NOLINT
    Result(Status failure) : state_(std::in_place_index<1>, std::move(failure)) {} // NOLINT
    // A bare error code, where it cannot be taken for a value.
    template <class Code>
    requires(std::same_as<Code, int32_t> && !std::is_convertible_v<int32_t, T>) Result(Code code)
        : Result(Status(code)) {} // NOLINT

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { return std::get<0>(state_); }
    const T& value() const& { return std::get<0>(state_); }
    T&& value() && { return std::get<0>(std::move(state_)); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    // The failure; Status::Ok() when there is a value.
    Status status() const { return ok() ? Status::Ok() : std::get<1>(state_); }
    int32_t code() const { return ok() ? err::kNoError : std::get<1>(state_).code(); }

private:
    std::variant<T, Status> state_;
};

} // namespace vell

// Returns the failure of an expression that yields a Status.
#define VELL_RETURN_IF_ERROR(expr)                                                                           \
    do {                                                                                                     \
        if (::vell::Status vell_status_ = (expr); !vell_status_.ok())                                        \
            return vell_status_;                                                                             \
    } while (0)
