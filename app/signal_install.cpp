/*
 * Registers the handler with an empty mask, so while it runs only its own signal is held back.
 */
#include "signal_install.h"

#include <signal.h>
#include <string.h>

void installSignalHandler(int sig, void (*handler)(int)) {
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = handler;
    sa.sa_flags = SA_RESTART;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, NULL);
}
