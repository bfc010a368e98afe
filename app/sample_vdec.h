// The program entry and what it owns for the life of the process.
#pragma once

#include "message_info.h"

void* Media_Message_Receive_thread(void* arg);
// Releases the media system and ends the process with status 0; runs on the
// signal thread for SIGINT and SIGTERM.
void SAMPLE_VDEC_HandleSig(int sig);
void SAMPLE_VDEC_Usage(char* prog);
