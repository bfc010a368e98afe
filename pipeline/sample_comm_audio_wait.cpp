// The workers' one-second wait on a unit's descriptor.
#include <sys/select.h>

#include "sample_comm_audio_trd.h"

// FD_SET past FD_SETSIZE would write outside the set, hence the first check. An interrupted select
// also gives -1, which ends the calling worker.
int SAMPLE_COMM_AUDIO_WaitReadable(HI_S32 fd) {
    if (fd < 0 || fd >= FD_SETSIZE) return -1;
    fd_set read_fds;
    FD_ZERO(&read_fds);
    FD_SET(fd, &read_fds);
    struct timeval timeout = {1, 0};
    const int ret = select(fd + 1, &read_fds, HI_NULL, HI_NULL, &timeout);
    if (ret <= 0) return ret < 0 ? -1 : 0;
    return FD_ISSET(fd, &read_fds) ? 1 : 0;
}
