/* Access to the platform's kernel drivers under /dev.
 *
 * The program opens and drives the platform's device nodes only through these
 * calls. On the board they are the plain system calls; any other path passes
 * straight through to them. */
#ifndef HI_DEVICE_H
#define HI_DEVICE_H

#include <sys/types.h>

#ifdef __cplusplus
extern "C" {
#endif

int mpi_dev_open(const char* path, int flags, ...);
int mpi_dev_ioctl(int fd, unsigned long request, void* arg);
int mpi_dev_close(int fd);
void* mpi_dev_mmap(void* addr, size_t length, int prot, int flags, int fd, off_t offset);
int mpi_dev_munmap(void* addr, size_t length);

#ifdef __cplusplus
}
#endif

#endif
