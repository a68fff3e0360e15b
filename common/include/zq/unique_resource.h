// One owner template for every handle-like resource: a value, a "none" value and a
// close function. Move-only; closes what it holds when it goes.
#pragma once

#include <utility>

namespace zq {

template <typename T, auto Close, T None = T{}>
class UniqueResource {
public:
    UniqueResource() = default;
    explicit UniqueResource(T value) : value_(value) {}
    UniqueResource(const UniqueResource&) = delete;
    UniqueResource& operator=(const UniqueResource&) = delete;
    UniqueResource(UniqueResource&& other) noexcept : value_(other.release()) {}
    UniqueResource& operator=(UniqueResource&& other) noexcept {
        reset(other.release());
        return *this;
    }
    ~UniqueResource() { reset(); }

    T get() const { return value_; }
    explicit operator bool() const { return value_ != None; }
    T release() { return std::exchange(value_, None); }
    void reset(T value = None) {
        T old = std::exchange(value_, value);
        if (old != None) Close(old);
    }
    // For out-parameters: closes what is held and hands out the slot.
    T* put() {
        reset();
        return &value_;
    }

private:
    T value_ = None;
};

}  // namespace zq
