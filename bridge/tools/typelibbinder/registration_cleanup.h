// Removal of the bridge's earlier registrations: bridge type libraries (by their
// version 1.0, locale 0, 32-bit file entry) and bridge classes (by their TypeLib entry,
// with their ProgIDs and CLSIDs mappings), for one type library file or for all.
#pragma once

#include <string>

namespace typelibbinder {

// path: the type library's full path (compared without case); empty: every registration.
// Reports nothing; a key it cannot open, read or delete is passed.
void removeBridgeRegistrations(const std::string& path);

}  // namespace typelibbinder
