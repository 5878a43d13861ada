#pragma once

#include <memory>

namespace stepavg {

// A value that most holders never need, made on the heap the first time one does: a table of a
// million columns holds a million of its holders, of which as a rule none or a few make it.
// Copies copy the value made, so that the holder keeps the value semantics of a plain member.
template <typename T>
class on_demand {
public:
    on_demand() = default;
    on_demand(const on_demand& other) : value_(other.value_ ? std::make_unique<T>(*other.value_) : nullptr) {}
    on_demand(on_demand&&) noexcept = default;
    on_demand& operator=(const on_demand& other) {
        if (this != &other) value_ = other.value_ ? std::make_unique<T>(*other.value_) : nullptr;
        return *this;
    }
    on_demand& operator=(on_demand&&) noexcept = default;
    ~on_demand() = default;

    // The value, made value-initialised the first time; throws std::bad_alloc where the memory
    // for it cannot be had.
    T& made() {
        if (!value_) value_ = std::make_unique<T>();
        return *value_;
    }
    // The value once made, or nothing.
    const T* get() const { return value_.get(); }

private:
    std::unique_ptr<T> value_;
};

}  // namespace stepavg
