// The local wall-clock time now, thread-safe in both builds.
#pragma once

#include <ctime>

namespace zq {

inline std::tm localTimeNow() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    return local;
}

}  // namespace zq
