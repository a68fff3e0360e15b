// The Windows C runtime's text for an error number (strerror_s), which the tools print also
// for Windows error codes. The Linux build gives the Windows runtime's texts, not the C
// library's own: glibc's text for a Windows code names some unrelated POSIX error (126,
// "the specified module could not be found", would read "Required key not available").
#pragma once

#include <string>

namespace zq {

std::string crtErrorText(long code);

}  // namespace zq
