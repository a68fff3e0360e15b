// Values read and written at any byte position: record fields, SAFEARRAY cells and VARIANT
// storage need not be aligned for the type read from them.
#pragma once

#include <cstring>

namespace nativeinvoke {

template <typename T>
T take(const void* from) {
    T value;
    std::memcpy(&value, from, sizeof value);
    return value;
}

template <typename T>
void put(void* to, T value) {
    std::memcpy(to, &value, sizeof value);
}

}  // namespace nativeinvoke
