/*
 * Wraps the system calls for the command FIFO and checks that what is found or opened really is a
 * FIFO.
 */
#include "fifo.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool is_fifo(int fd) {
    struct stat st;
    return fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode);
}

}  // namespace

int create_fifo(const char* path) {
    if (mkfifo(path, 0600) == 0) return 0;
    if (errno == EEXIST) {
        // EEXIST says only that something has this name, so its type is looked up; a FIFO left
        // there is used again.
        struct stat st;
        if (stat(path, &st) == 0 && S_ISFIFO(st.st_mode)) return 0;
        printf("%s exists and is not a fifo, not used\n", path);
        return -1;
    }
    printf("failed mkfifo create!! %s    %s    %d\n", __FILE__, "create_fifo", __LINE__);
    return -1;
}

int open_fifo(int* out) {
    // On Linux, O_RDWR opens a FIFO without waiting for another process, and as this descriptor is
    // itself a writer, reads on it never see end of file.
    int fd = open("fifo", O_RDWR);
    if (fd >= 0 && !is_fifo(fd)) {
        printf("fifo is not a fifo, not used\n");
        close(fd);
        fd = -1;
    }
    *out = fd;
    if (fd < 0) {
        printf("fd = %d\n", fd);
        printf("failed open fifo!! %s    %s    %d\n", __FILE__, "open_fifo", __LINE__);
        return -1;
    }
    return 0;
}

int read_fifo(void* buf, int fd, int size) {
    ssize_t n = read(fd, buf, static_cast<size_t>(size));
    // The count may be below `size`; 0 means end of file.
    return n < 0 ? -1 : static_cast<int>(n);
}

int write_fifo(const void* data, int fd, int len) {
    puts("write fifo before");
    ssize_t n = write(fd, data, static_cast<size_t>(len));
    if (n < 0) {
        puts("write fifo fffs");
        return -1;
    }
    printf("write fifo end  = %d\n", static_cast<int>(n));
    return 0;
}
