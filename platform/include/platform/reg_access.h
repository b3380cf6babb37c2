#pragma once

#include <cstdint>

namespace platform {

// Width-exact accesses to a mapped hardware register: one load or store of the
// field's own width, never merged or split by the compiler.
template <typename T>
inline T reg_read(const T& field) {
    return *static_cast<const volatile T*>(&field);
}

template <typename T, typename V>
inline void reg_write(T& field, V value) {
    *static_cast<volatile T*>(&field) = static_cast<T>(value);
}

}  // namespace platform
