// The OBJREF by which BraxMk reaches a DCOM-mode JVM without an activation request:
// a standard OBJREF for IBraxoniaJvm2 with the fixed identifiers the Java-side server
// answers to, and the JVM's binding as its only string binding.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace braxmk {

// The whole OBJREF is assembled in 2048 bytes, so a binding holds at most 983 characters.
inline constexpr size_t maxObjrefBinding = 983;

// 82 + 2n bytes for a binding of n ASCII characters; empty when the binding is too long.
// authenticated puts the NTLM security binding (RPC_C_AUTHN_WINNT, any authorisation).
std::vector<unsigned char> jvmBootstrapObjref(const std::string& binding, bool authenticated);

// Writes "objref:<Base64 of the OBJREF>:" for the binding, which is translated in place
// first. False (and an empty text) when the binding is too long or the text does not fit.
bool createMonikerDisplayName(char* text, size_t textCapacity, char* binding, size_t bindingCapacity);

}  // namespace braxmk
