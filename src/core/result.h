// Result<T>: a value or an error. Routines return one instead of throwing across module
// boundaries (g++ 12 has no std::expected). An error carries the text the user may see and,
// where the place that read a reply knows it, its kind (and HTTP status): decisions such as
// "renew the session and retry" test the kind, never words in the text.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace brivanta {

enum class ErrorKind {
    Other,
    CloudAuth,      // the cloud service refused the access token (its 401, or its refusal of the token)
    FirstByteTimeout,  // an answer did not begin within its first-byte limit
    Timeout,        // a whole request ran out of time
    Transport,      // no answer: the connection or the transfer failed
    HttpStatus,     // a peer answered with a status that is not success
    Tampered,       // authenticated data did not open: another key, or changed bytes
    TooLarge,       // an answer's body passed its size limit
    Cancelled,      // the work was asked to stop (its stop token) before it finished
};

struct Error {
    ErrorKind kind = ErrorKind::Other;
    long http_status = 0;
    std::string text;
};

inline Error fail(std::string text) { return Error{ErrorKind::Other, 0, std::move(text)}; }
inline Error fail(ErrorKind kind, std::string text, long http_status = 0) {
    return Error{kind, http_status, std::move(text)};
}
// Passes an error on with its kind.
inline Error fail(Error error) { return error; }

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
    ErrorKind error_kind() const { return ok() ? ErrorKind::Other : std::get<1>(state_).kind; }
    const Error& failure() const& { return std::get<1>(state_); }

private:
    std::variant<T, Error> state_;
};

// Result of a routine that gives no value.
template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Error error) : error_(std::move(error)), failed_(true) {}

    bool ok() const { return !failed_; }
    explicit operator bool() const { return ok(); }
    const std::string& error() const { return error_.text; }
    ErrorKind error_kind() const { return error_.kind; }
    const Error& failure() const& { return error_; }

private:
    Error error_;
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
        return ::brivanta::fail(BRV_CONCAT(brv_try_, __LINE__).failure());      \
    var = std::move(*BRV_CONCAT(brv_try_, __LINE__))
#define BRV_CHECK(expr)                                                         \
    do {                                                                        \
        auto brv_check_status = (expr);                                         \
        if (!brv_check_status) return ::brivanta::fail(brv_check_status.failure()); \
    } while (0)
