// Where the encoder's messages go: message boxes in the program, a record in the tests.
#pragma once

#include <string>

namespace zq::protect {

enum class MessageKind { Information, Error, Confirm };

class MessageSink {
public:
    virtual ~MessageSink() = default;
    // For Confirm: true when the user answered Yes.
    virtual bool Show(MessageKind kind, const std::string& text) = 0;
};

// Message boxes without owner window. Where no box can be shown (no desktop), the text
// goes to standard error and a question counts as answered No.
class MessageBoxSink : public MessageSink {
public:
    bool Show(MessageKind kind, const std::string& text) override;
};

}  // namespace zq::protect
