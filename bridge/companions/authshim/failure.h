// authshim's one failure vocabulary: a failure is the message box that reports it.
#pragma once

#include <windows.h>

#include <string>

namespace authshim {

// Numbers of the texts in the language library.
enum Message : UINT {
    kNoPackageLibrary = 10000,
    kNoInitEntry = 10001,
    kNoFunctionTable = 10002,
    kStatusCaption = 10003,
    kNoCredentials = 10004,
    kNoPackageInfo = 10005,
    kNegotiateFailed = 10006,
    kNegotiateNoField = 10007,
    kAuthenticateNoField = 10008,
    kAuthenticateFailed = 10009,
};

// The box's text number and the number its caption is made from: a last-error number or a
// security status, by the message (ignored where the caption is empty).
struct Failure {
    Message message;
    DWORD code = 0;
};

struct BoxText {
    std::string text;
    std::string caption;
};

// The text and caption of the box, read from the language library.
BoxText boxText(HMODULE resources, const Failure& failure);

// Shows the box: error icon, no owner.
void show(HMODULE resources, const Failure& failure);

}  // namespace authshim
