// Modules over the dynamic loader. An HMODULE is the dlopen handle.
#include <dlfcn.h>
#include <link.h>
#include <strings.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include <windows.h>

#include "data_modules.h"

namespace {

HMODULE asModule(void* handle) { return reinterpret_cast<HMODULE>(handle); }

DWORD copyPath(const std::string& path, LPSTR buffer, DWORD size) {
    if (size == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // Windows truncates, terminates and reports ERROR_INSUFFICIENT_BUFFER with the size.
    if (path.size() >= size) {
        std::memcpy(buffer, path.data(), size - 1);
        buffer[size - 1] = '\0';
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    std::memcpy(buffer, path.c_str(), path.size() + 1);
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(path.size());
}

// The system libraries whose functions this layer provides. A load by one of their names
// (any case, ".dll" or no extension, no folder) gives the layer's own module, so code that
// looks an optional system function up at run time finds it here as on Windows.
constexpr const char* kSystemLibraries[] = {"kernel32", "user32", "advapi32", "ole32", "oleaut32", "rpcrt4", "ws2_32"};

bool namesSystemLibrary(const char* name) {
    if (std::strpbrk(name, "/\\") != nullptr) return false;
    std::string base(name);
    if (base.size() > 4 && strcasecmp(base.c_str() + base.size() - 4, ".dll") == 0) base.resize(base.size() - 4);
    for (const char* library : kSystemLibraries) {
        if (strcasecmp(base.c_str(), library) == 0) return true;
    }
    return false;
}

std::string executablePath() {
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

// Windows looks for a module named without a folder in the program's own folder first; the
// dynamic loader's search (LD_LIBRARY_PATH, the system folders) stands for the rest.
std::string besideProgram(const char* name) {
    if (std::strpbrk(name, "/\\") != nullptr) return name;
    std::string program = executablePath();
    std::string candidate = program.substr(0, program.find_last_of('/') + 1) + name;
    return access(candidate.c_str(), F_OK) == 0 ? candidate : std::string(name);
}

// A counted handle of the layer itself.
void* openLayer() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&LoadLibraryExA), &info) == 0 || info.dli_fname == nullptr) return nullptr;
    return dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
}

// dlopen, with the system libraries' names standing for the layer.
void* openModule(const char* name, int flags) {
    return name != nullptr && namesSystemLibrary(name) ? openLayer() : dlopen(name, flags);
}

// dlsym also searches a library's dependencies; a module's exports are its own symbols.
bool definedIn(HMODULE module, void* symbol) {
    link_map* own = nullptr;
    link_map* found = nullptr;
    Dl_info info{};
    return dlinfo(module, RTLD_DI_LINKMAP, &own) == 0 &&
           dladdr1(symbol, &info, reinterpret_cast<void**>(&found), RTLD_DL_LINKMAP) != 0 && found == own;
}

}  // namespace

EXTERN_C HMODULE WINAPI LoadLibraryA(LPCSTR name) { return LoadLibraryExA(name, nullptr, 0); }

EXTERN_C HMODULE WINAPI LoadLibraryExA(LPCSTR name, HANDLE, DWORD) {
    if (name == nullptr || *name == '\0') {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (namesSystemLibrary(name)) return asModule(openLayer());  // never a file of that name
    std::string file = besideProgram(name);
    name = file.c_str();
    HMODULE data = nullptr;
    switch (zqplat::detail::loadDataModule(name, &data)) {
    case zqplat::detail::DataLoad::Loaded: return data;
    case zqplat::detail::DataLoad::Failed: return nullptr;
    case zqplat::detail::DataLoad::NotPe: break;
    }
    void* handle = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        // A file that is there but is no module is a bad format, as on Windows.
        bool present = std::strchr(name, '/') != nullptr && access(name, F_OK) == 0;
        SetLastError(present ? ERROR_BAD_EXE_FORMAT : ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    return asModule(handle);
}

EXTERN_C BOOL WINAPI FreeLibrary(HMODULE module) {
    if (zqplat::detail::freeDataModule(module)) return TRUE;
    if (module == nullptr || dlclose(module) != 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

EXTERN_C FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR name) {
    if (zqplat::detail::isDataModule(module)) {  // nothing of a data image can be called
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    void* symbol = dlsym(module != nullptr ? static_cast<void*>(module) : RTLD_DEFAULT, name);
    if (symbol == nullptr || (module != nullptr && !definedIn(module, symbol))) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(symbol);
}

EXTERN_C DWORD WINAPI GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size) {
    if (module == nullptr) return copyPath(executablePath(), buffer, size);
    if (auto path = zqplat::detail::dataModulePath(module)) return copyPath(*path, buffer, size);
    link_map* map = nullptr;
    if (dlinfo(module, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return 0;
    }
    // The main program's link map has an empty name.
    return copyPath(map->l_name[0] ? map->l_name : executablePath(), buffer, size);
}

EXTERN_C HMODULE WINAPI GetModuleHandleA(LPCSTR name) {
    void* handle = openModule(name, RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    dlclose(handle);  // a module handle does not own a reference
    return asModule(handle);
}

EXTERN_C BOOL WINAPI GetModuleHandleExA(DWORD flags, LPCSTR name, HMODULE* module) {
    *module = nullptr;
    void* handle = nullptr;
    if (flags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS) {
        Dl_info info{};
        link_map* map = nullptr;
        if (dladdr1(name, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0 || map == nullptr) {
            SetLastError(ERROR_MOD_NOT_FOUND);
            return FALSE;
        }
        // The main program's link map has an empty name; its handle is dlopen's null one.
        handle = dlopen(map->l_name[0] ? map->l_name : nullptr, RTLD_NOW | RTLD_NOLOAD);
    } else {
        handle = openModule(name, RTLD_NOW | RTLD_NOLOAD);
    }
    if (handle == nullptr) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return FALSE;
    }
    if (flags & GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT) dlclose(handle);
    *module = asModule(handle);
    return TRUE;
}

EXTERN_C DWORD WINAPI GetEnvironmentVariableA(LPCSTR name, LPSTR buffer, DWORD size) {
    const char* value = getenv(name);
    if (value == nullptr) {
        SetLastError(ERROR_ENVVAR_NOT_FOUND);
        return 0;
    }
    size_t length = std::strlen(value);
    if (length >= size) return static_cast<DWORD>(length + 1);  // size needed, with terminator
    std::memcpy(buffer, value, length + 1);
    return static_cast<DWORD>(length);
}

EXTERN_C BOOL WINAPI SetEnvironmentVariableA(LPCSTR name, LPCSTR value) {
    int rc = value != nullptr ? setenv(name, value, 1) : unsetenv(name);
    return rc == 0 ? TRUE : FALSE;
}
