#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>

// An error message with an optional chain of causes, innermost last.
struct Error {
  std::string message;
  std::shared_ptr<const Error> cause;

  explicit Error(std::string text) : message(std::move(text)) {}
  Error(std::string text, Error inner)
      : message(std::move(text)), cause(std::make_shared<const Error>(std::move(inner))) {}

  // The message, then "Caused by:" and every cause on its own line.
  std::string chain() const;
};

// A value, or the error that kept it from being made. E is Error unless a
// subsystem reports errors of its own kind (codes rather than messages).
template <class T, class E = Error>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(E error) : state_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  const E& error() const& { return std::get<1>(state_); }
  E&& error() && { return std::get<1>(std::move(state_)); }

 private:
  std::variant<T, E> state_;
};

template <class E>
class [[nodiscard]] Result<void, E> {
 public:
  Result() = default;
  Result(E error) : error_(std::move(error)) {}

  bool ok() const { return !error_; }
  explicit operator bool() const { return ok(); }
  const E& error() const& { return *error_; }
  E&& error() && { return std::move(*error_); }

 private:
  std::optional<E> error_;
};
