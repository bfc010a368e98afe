// The command thread: reads 8-byte records from "./fifo", moves the cursor,
// executes layout commands, rewrites the visibility flags and logs.
#pragma once

#include <stdio.h>

#include <atomic>

#include "command_record.h"
#include "message_info.h"

extern int cmd_confirm;   // the mode code a confirm would execute, chosen by the last cursor move
extern int witch_mode_4;  // the last four-window page command
extern int cmd_response;  // 1 while a layout command is handled

void* Media_Common_Receive_thread(void* arg);
// The thread's loop over the records of `msg->fifofd[0]`. The thread's own
// loop never returns; given `stop`, the loop returns when a read finds the
// FIFO closed by its writers after `stop` was set.
void commandLoop(message_info* msg, FILE* log, const std::atomic<bool>* stop = nullptr);

// One cursor move; `mutex` held. The new `cmd_confirm`, or -2 in the
// one-window layout.
int set_cmd(char* record, message_info* msg, FILE* log);

// Handles one complete record; `pending` is the thread's pending target.
void handleCommandRecord(const unsigned char* record, message_info* msg, FILE* log, int* pending);

// Rewrites the visibility flags after `mode` was executed: the sources it
// does not show are hidden.
void hideSourcesOffScreen(message_info* msg, int mode);
