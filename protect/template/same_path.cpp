/*
 * Decides whether an output path means the input, folding backslash pairs before an exact,
 * case-sensitive comparison.
 */
#include "same_path.h"

namespace zq::protect {

std::string CollapseDoubledBackslashes(const std::string& path) {
    std::string out;
    out.reserve(path.size());
    for (std::size_t i = 0; i < path.size(); ++i) {
        out += path[i];
        // Skips the pair's second half: four in a row become two.
        if (path[i] == '\\' && i + 1 < path.size() && path[i + 1] == '\\') ++i;
    }
    return out;
}

bool SamePath(const std::string& a, const std::string& b) { return b.empty() || a == CollapseDoubledBackslashes(b); }

}  // namespace zq::protect
