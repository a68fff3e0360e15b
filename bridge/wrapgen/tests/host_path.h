// A build path as the test program sees it: under Wine, Unix paths live on drive Z:.
#pragma once

#include <algorithm>
#include <string>

namespace wrapgen::testing {

inline std::string hostPath(std::string path) {
#ifdef _WIN32
    if (!path.empty() && path[0] == '/') {
        std::replace(path.begin(), path.end(), '/', '\\');
        path = "Z:" + path;
    }
#endif
    return path;
}

}  // namespace wrapgen::testing
