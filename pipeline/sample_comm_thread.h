// How the pipeline layer creates its threads: pthread_create, replaceable so
// that tests can make a creation fail.
#pragma once

#include <pthread.h>

using sample_thread_create_fn = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

extern sample_thread_create_fn sample_thread_create;
