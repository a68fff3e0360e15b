// PE files loaded as data: the Linux build cannot run a Windows DLL, but a resource
// library is only ever read, so its image is laid out in memory and its resources served
// from there. The loader functions ask here first.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <windows.h>

namespace zqplat::detail {

enum class DataLoad { NotPe, Loaded, Failed };

// Loads (or adds a reference to) the PE file at path. NotPe: the file is something else
// (or absent), for the dynamic loader to try. Failed sets the last error.
DataLoad loadDataModule(const char* path, HMODULE* module);

bool isDataModule(HMODULE module);
// Drops one reference; false when module is not a data module.
bool freeDataModule(HMODULE module);
std::optional<std::string> dataModulePath(HMODULE module);

// A string of a string table where it lies in the image: UTF-16 without terminator, not
// necessarily on a two-byte boundary, so read through text() or copied bytewise.
struct StringResource {
    const unsigned char* at;
    size_t length;  // characters
    std::u16string text() const;
};

// String id of the module's string table; none when the module has no such string (an
// empty table entry counts as none).
std::optional<StringResource> findString(HMODULE module, UINT id);

}  // namespace zqplat::detail
