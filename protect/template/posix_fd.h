// Owner of a POSIX file descriptor (Linux build).
#pragma once

#include <unistd.h>

#include <zq/unique_resource.h>

namespace zq::protect {

inline void CloseFd(int fd) { ::close(fd); }
using UniqueFd = zq::UniqueResource<int, CloseFd, -1>;

}  // namespace zq::protect
