/*
 * Shows a message in a box whose buttons follow its kind and reduces the answer to true for Yes or
 * OK. MessageBoxA returns 0 when it fails, which leads to the standard error path.
 */
#include <cstdio>

#include <windows.h>

#include "message_sink.h"

namespace zq::protect {

bool MessageBoxSink::Show(MessageKind kind, const std::string& text) {
    UINT type = kind == MessageKind::Information ? MB_OK | MB_ICONINFORMATION
                : kind == MessageKind::Error     ? MB_OK | MB_ICONSTOP
                                                 : MB_YESNO | MB_ICONEXCLAMATION;
    int answer = MessageBoxA(nullptr, text.c_str(), "pageencoder", type);
    if (answer <= 0) {
        std::fprintf(stderr, "pageencoder: %s\n", text.c_str());
        std::fflush(stderr);
        return false;
    }
    return answer == IDYES || answer == IDOK;
}

}  // namespace zq::protect
