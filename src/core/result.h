// Result<T>: a value or an error text. Routines return one instead of throwing across
// module boundaries (g++ 12 has no std::expected).
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace brivanta {

struct Error {
    std::string text;
};

inline Error fail(std::string text) { return Error{std::move(text)}; }

template <typename T>
class [[nodiscard]] Result {
public:
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { return std::get<0>(state_); }
    const T& value() const& { return std::get<0>(state_); }
    T&& value() && { return std::get<0>(std::move(state_)); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    const std::string& error() const { return std::get<1>(state_).text; }

private:
    std::variant<T, Error> state_;
};

// Result of a routine that gives no value.
template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Error error) : error_(std::move(error.text)), failed_(true) {}

    bool ok() const { return !failed_; }
    explicit operator bool() const { return ok(); }
    const std::string& error() const { return error_; }

private:
    std::string error_;
    bool failed_ = false;
};

using Status = Result<void>;

}  // namespace brivanta

// Unwraps a Result into `var`, or returns its error from the enclosing function.
#define BRV_CONCAT_INNER(a, b) a##b
#define BRV_CONCAT(a, b) BRV_CONCAT_INNER(a, b)
#define BRV_TRY(var, expr)                                                      \
    auto BRV_CONCAT(brv_try_, __LINE__) = (expr);                               \
    if (!BRV_CONCAT(brv_try_, __LINE__))                                        \
        return ::brivanta::fail(BRV_CONCAT(brv_try_, __LINE__).error());        \
    var = std::move(*BRV_CONCAT(brv_try_, __LINE__))
#define BRV_CHECK(expr)                                                         \
    do {                                                                        \
        auto brv_check_status = (expr);                                         \
        if (!brv_check_status) return ::brivanta::fail(brv_check_status.error()); \
    } while (0)
