// TLS slots and critical sections over pthreads.
#include <pthread.h>

#include <windows.h>

EXTERN_C DWORD WINAPI TlsAlloc() {
    pthread_key_t key;
    // No destructor is registered, so a value still in the slot when a thread ends is not freed;
    // its owner has to do that earlier.
    if (pthread_key_create(&key, nullptr) != 0) return TLS_OUT_OF_INDEXES;
    return static_cast<DWORD>(key);
}

EXTERN_C BOOL WINAPI TlsFree(DWORD index) {
    return pthread_key_delete(static_cast<pthread_key_t>(index)) == 0 ? TRUE : FALSE;
}

EXTERN_C LPVOID WINAPI TlsGetValue(DWORD index) {
    SetLastError(ERROR_SUCCESS);  // callers tell a stored null from a failure this way
    return pthread_getspecific(static_cast<pthread_key_t>(index));
}

EXTERN_C BOOL WINAPI TlsSetValue(DWORD index, LPVOID value) {
    if (pthread_setspecific(static_cast<pthread_key_t>(index), value) != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return TRUE;
}

EXTERN_C void WINAPI InitializeCriticalSection(LPCRITICAL_SECTION cs) {
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    // The thread holding a Windows critical section may enter it again, which a default mutex need
    // not allow. Entering twice means leaving twice before another thread gets in.
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&cs->mutex, &attr);
    pthread_mutexattr_destroy(&attr);
}

EXTERN_C void WINAPI EnterCriticalSection(LPCRITICAL_SECTION cs) { pthread_mutex_lock(&cs->mutex); }
EXTERN_C BOOL WINAPI TryEnterCriticalSection(LPCRITICAL_SECTION cs) {
    // Does not wait when another thread holds the section; the holder itself succeeds and owes one
    // more leave.
    return pthread_mutex_trylock(&cs->mutex) == 0 ? TRUE : FALSE;
}
EXTERN_C void WINAPI LeaveCriticalSection(LPCRITICAL_SECTION cs) { pthread_mutex_unlock(&cs->mutex); }
EXTERN_C void WINAPI DeleteCriticalSection(LPCRITICAL_SECTION cs) { pthread_mutex_destroy(&cs->mutex); }
