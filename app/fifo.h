// The command FIFO.
#pragma once

// Creates the named FIFO at `path` (owner read and write). 0 when it was made
// or a FIFO is there already; -1 otherwise, also when something that is not a
// FIFO stands at the path.
int create_fifo(const char* path);
// Opens "fifo" in the working directory for reading and writing and stores
// the descriptor (or -1) in *out. 0 on success; -1 when it cannot be opened
// or is not a FIFO.
int open_fifo(int* out);
int read_fifo(void* buf, int fd, int size);
int write_fifo(const void* data, int fd, int len);
