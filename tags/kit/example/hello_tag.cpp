// A minimal native tag. <ZQX_HELLO NAME="World"> writes "Hello, World!" into the page and
// sets the page variable GREETING to the same text; COUNT="n" writes it n times.
#include <cstdlib>
#include <string>

#include "zqx.h"

// The procedure name the page names (the server passes it to the bridge).
ZQX_ENTRY_POINT(ProcessTagRequest) {
    // A helper: without NAME it raises the Java exception and gives NULL.
    const char* name = getRequiredAttribute(request, "NAME", "java/lang/IllegalArgumentException");
    if (name == nullptr) return;  // the exception is pending: no further calls

    int count = 1;
    if (const char* text = request->GetAttribute("COUNT")) {
        count = std::atoi(text);
        // Fails the tag with an error and a diagnostics text; nothing after it runs.
        if (count < 1) request->ThrowException("ZQX_HELLO: COUNT must be a positive number", text);
    }
    std::string greeting = "Hello, " + std::string(name) + "!";
    for (int i = 0; i < count; ++i) request->Write(greeting.c_str());
    request->SetVariable("GREETING", greeting.c_str());
    if (request->Debug()) request->WriteDebug(("ZQX_HELLO greeted " + std::string(name)).c_str());
}
