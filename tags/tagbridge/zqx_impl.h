// What the bridge's implementations of the tag interface share: destroying an interface
// object in the layout of this platform.
#pragma once

#include <new>

#include "zqx.h"

#if defined(ZQX_MS_DELETING_DESTRUCTOR)
// Entry 0 in the Microsoft layout; the implementing class must be final.
#define ZQX_IMPLEMENTS_DESTRUCTOR(cls)                              \
    void* zqxDeletingDestructor(unsigned int flags) override {      \
        this->~cls();                                               \
        if (flags & 1) ::operator delete(this);                     \
        return this;                                                \
    }
template <typename T>
void zqxDestroy(T* object) {
    object->zqxDeletingDestructor(1);
}
#else
#define ZQX_IMPLEMENTS_DESTRUCTOR(cls)
template <typename T>
void zqxDestroy(T* object) {
    delete object;
}
#endif
