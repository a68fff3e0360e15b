// The per-process JVM reference table: JVM name (compared exactly) to the Global
// Interface Table cookie of its cached IBraxoniaJvm2 (0: none). Entries are never
// removed; a dropped reference sets the cookie to 0. Safe for binds on many threads.
#pragma once

#include <windows.h>

#include <mutex>
#include <string>

#include "jvm_interfaces.h"

namespace braxmk {

// A new reference to the cached JVM object of the name (fetched for the calling
// apartment), or null.
IBraxoniaJvm2* getJvmPtr(const std::string& jvmName);

// Takes the caller's reference to what a connection mode returned. Null drops the cache
// and returns null; an object is asked for its getRef reference, which is cached and
// returned (the caller owns it); any failure drops the cache and returns null.
IBraxoniaJvm2* setJvmPtr(const std::string& jvmName, IUnknown* jvm);

// The cookie the table holds for the name (0 when none); for tests and the join check.
DWORD cachedCookie(const std::string& jvmName);

// Held by a bind from its first connection attempt to its last retry, so that binds of
// one name on several threads connect (or start the JVM) once and the others join.
std::recursive_mutex& connectionLock(const std::string& jvmName);

}  // namespace braxmk
