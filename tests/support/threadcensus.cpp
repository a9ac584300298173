#include "threadcensus.h"

#include <QtGlobal>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <dlfcn.h>
#include <execinfo.h>
#include <pthread.h>
#include <unistd.h>

namespace {

std::atomic<bool> g_armed{false};

using CreateFn = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

// The object (shared library or executable) that holds `address`.
const char* objectOf(void* address)
{
    Dl_info info;
    return dladdr(address, &info) != 0 && info.dli_fname ? info.dli_fname : "";
}

bool isSystemObject(const char* path)
{
    return std::strncmp(path, "/usr/", 5) == 0 || std::strncmp(path, "/lib", 4) == 0;
}

// Libraries that start a thread for whoever called them: the caller is the
// starter.
bool startsForItsCaller(const char* path)
{
    static const char* const kPassers[] = {"/libc.so", "/libpthread.so", "/libstdc++.so", "/libQt5Core.so",
                                           "/libglib-2.0.so", "/libgthread-2.0.so"};
    for (const char* name : kPassers)
        if (std::strstr(path, name))
            return true;
    return false;
}

// Whether the thread about to start was asked for by code of this build:
// the frames from the one of `self` on (a sanitizer's backtrace may come
// before it) are `self`'s and its callers'.
bool startedByThisBuild(void* const* frames, int count, void* self)
{
    int first = count;
    for (int i = 0; i < count && first == count; ++i) {
        Dl_info info;
        if (dladdr(frames[i], &info) != 0 && info.dli_saddr == self)
            first = i + 1;
    }
    for (int i = first; i < count; ++i) {
        const char* object = objectOf(frames[i]);
        if (startsForItsCaller(object))
            continue;
        return *object != '\0' && !isSystemObject(object);
    }
    return false;
}

void refuse(void* const* frames, int count)
{
    static const char kWhy[] =
        "krtest: this test started a thread of this build's code but is outside the label `concurrency` "
        "(the thread checker's build runs only the label): label its registration. The start:\n";
    (void)!::write(2, kWhy, sizeof kWhy - 1);
    backtrace_symbols_fd(frames, count, 2);
    std::abort();
}

} // namespace

namespace krtest {

void armThreadCensus()
{
    g_armed.store(qEnvironmentVariableIntValue("KR_TEST_NO_THREADS") == 1);
}

} // namespace krtest

// Every thread start of the process comes here (the executable's definition
// comes before the C library's, and before a sanitizer's, which it calls).
extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*), void* arg)
{
    static const CreateFn next = reinterpret_cast<CreateFn>(dlsym(RTLD_NEXT, "pthread_create"));
    if (g_armed.load()) {
        void* frames[64];
        const int count = backtrace(frames, 64);
        if (startedByThisBuild(frames, count, reinterpret_cast<void*>(&pthread_create)))
            refuse(frames, count);
    }
    return next(thread, attr, start, arg);
}
