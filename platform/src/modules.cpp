// Modules over the dynamic loader. An HMODULE is the dlopen handle.
#include <dlfcn.h>
#include <link.h>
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

std::string executablePath() {
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

}  // namespace

EXTERN_C HMODULE WINAPI LoadLibraryA(LPCSTR name) { return LoadLibraryExA(name, nullptr, 0); }

EXTERN_C HMODULE WINAPI LoadLibraryExA(LPCSTR name, HANDLE, DWORD) {
    if (name == nullptr || *name == '\0') {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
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
    if (symbol == nullptr) {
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
    void* handle = dlopen(name, RTLD_NOW | RTLD_NOLOAD);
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
        handle = dlopen(name, RTLD_NOW | RTLD_NOLOAD);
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
