// Installs a signal handler that restarts interrupted system calls.
#pragma once

void installSignalHandler(int sig, void (*handler)(int));
