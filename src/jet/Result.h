// Errors are values in the engine: every operation that can fail returns a Result.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace jet {

enum class Errc {
    NotFound,          // no file at the path
    Io,                // the operating system refused a read, write, sync or lock
    NotJet4,           // Jet 3, ACE, or not an Access database at all
    Encrypted,         // pages are encrypted with a database key
    PasswordRequired,  // the file has a database password and none (or a wrong one) was given
    Damaged,           // a structure points outside the file or contradicts itself
    NoSuchTable,
    NoSuchColumn,
    NoSuchRow,
    ValueTooLong,  // a value does not fit its column; nothing is truncated
    BadValue,      // a value of the wrong kind for its column
    WriteRefused,  // the engine cannot write this file or table exactly, so it does not write it
    Exhausted,     // an autonumber column has no number left to give a new row
    Exists,        // create over an existing file
    Busy,          // another program held the lock for longer than the open was told to wait
};

struct Error {
    Errc code;
    std::string message;
};

inline Error makeError(Errc code, std::string message) { return Error{code, std::move(message)}; }

template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : v_(std::move(value)) {}
    Result(Error error) : v_(std::move(error)) {}
    explicit operator bool() const { return v_.index() == 0; }
    bool ok() const { return v_.index() == 0; }
    T& value() & { return std::get<0>(v_); }
    const T& value() const& { return std::get<0>(v_); }
    T&& value() && { return std::get<0>(std::move(v_)); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    const Error& error() const { return std::get<1>(v_); }

private:
    std::variant<T, Error> v_;
};

template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Error error) : error_(std::move(error)), failed_(true) {}
    explicit operator bool() const { return !failed_; }
    bool ok() const { return !failed_; }
    const Error& error() const { return error_; }

private:
    Error error_{Errc::Io, {}};
    bool failed_ = false;
};

}  // namespace jet

// Propagate an error out of the enclosing function, which must return a Result.
#define JET_CONCAT_INNER(a, b) a##b
#define JET_CONCAT(a, b) JET_CONCAT_INNER(a, b)
#define JET_TRY(expr)                                         \
    do {                                                      \
        auto&& jet_try_result_ = (expr);                      \
        if (!jet_try_result_) return jet_try_result_.error(); \
    } while (0)
#define JET_ASSIGN(lhs, expr)                                                                 \
    auto&& JET_CONCAT(jet_assign_, __LINE__) = (expr);                                        \
    if (!JET_CONCAT(jet_assign_, __LINE__)) return JET_CONCAT(jet_assign_, __LINE__).error(); \
    lhs = std::move(*JET_CONCAT(jet_assign_, __LINE__))
