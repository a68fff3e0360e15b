/*
 * Turns a Failure into the message box that reports it. show asks boxText for both strings; the
 * text is loaded by the message's own number, while a table lookup decides whether the code
 * becomes run-time error text, an insert in the status caption, or nothing.
 */
#include "failure.h"

#include <zq/crt_error_text.h>
#include <zq/messages.h>

namespace authshim {
namespace {

enum class Caption {
    LastErrorText,  // the C run-time's text for the last-error number
    Status,         // text 10003 with the status as its insert
    Empty,
};

constexpr struct {
    Message message;
    Caption caption;
} kCaptions[] = {
    {kNoPackageLibrary, Caption::LastErrorText}, {kNoInitEntry, Caption::LastErrorText},
    {kNoFunctionTable, Caption::LastErrorText},  {kNoCredentials, Caption::Status},
    {kNoPackageInfo, Caption::Status},           {kNegotiateFailed, Caption::Status},
    {kNegotiateNoField, Caption::Empty},         {kAuthenticateNoField, Caption::Empty},
    {kAuthenticateFailed, Caption::Status},
};

// A message without a row gets the empty caption and its code is dropped, so a new message whose
// code should be seen needs a row in kCaptions.
Caption captionOf(Message message) {
    for (const auto& row : kCaptions)
        if (row.message == message) return row.caption;
    return Caption::Empty;
}

}  // namespace

BoxText boxText(HMODULE resources, const Failure& failure) {
    BoxText box{zq::loadText(resources, failure.message), {}};
    switch (captionOf(failure.message)) {
    case Caption::LastErrorText: box.caption = zq::crtErrorText(static_cast<long>(failure.code)); break;
    case Caption::Status: box.caption = zq::formatText(resources, kStatusCaption, {failure.code}); break;
    case Caption::Empty: break;
    }
    return box;
}

void show(HMODULE resources, const Failure& failure) {
    BoxText box = boxText(resources, failure);
    MessageBoxA(nullptr, box.text.c_str(), box.caption.c_str(), MB_OK | MB_ICONERROR);
}

}  // namespace authshim
