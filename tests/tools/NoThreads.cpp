// Loaded before the tool (LD_PRELOAD) by its tests: no thread can be made, as under a limit on
// processes (ulimit -u) that the superuser would not feel.
#include <pthread.h>

#include <cerrno>

extern "C" int pthread_create(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*) {
  return EAGAIN;
}
