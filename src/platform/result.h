#pragma once
// A small success-or-error value: failures travel as return values, never as exceptions.
#include <utility>
#include <variant>

namespace vantrel {

struct Ok {};

template <typename E>
struct Err {
    // A constructor (not only aggregate initialisation) so that Err(value) also compiles with
    // clang 14, which the fuzzers are built with.
    explicit Err(E e) : error(std::move(e)) {}
    E error;
};
template <typename E>
Err(E) -> Err<E>;

template <typename T, typename E>
class Result {
public:
    Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
    template <typename F>
    Result(Err<F> e) : v_(std::in_place_index<1>, std::move(e.error)) {}

    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { return std::get<0>(v_); }
    const T& value() const& { return std::get<0>(v_); }
    T&& value() && { return std::get<0>(std::move(v_)); }
    E& error() & { return std::get<1>(v_); }
    const E& error() const& { return std::get<1>(v_); }

private:
    std::variant<T, E> v_;
};

}  // namespace vantrel
