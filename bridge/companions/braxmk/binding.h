// DCOM bindings "host[port]".
#pragma once

#include <cstddef>

namespace braxmk {

// Rewrites the binding in place so that its host is a dotted IPv4 address ("localhost"
// becomes this machine's name first). An unknown host, a host part over 63 or a port
// part ("[...]") over 15 characters, or a result that would not fit the capacity, leaves
// the binding as it was.
void translateBinding(char* binding, size_t capacity);

}  // namespace braxmk
