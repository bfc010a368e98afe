/*
 * Defines the shared thread-creation pointer, which starts out as pthread_create.
 */
#include "sample_comm_thread.h"

sample_thread_create_fn sample_thread_create = pthread_create;
