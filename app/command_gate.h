// Keeps command handling apart from the pipeline build and teardown: commands
// are handled only after the build is done and never once the teardown starts.
#pragma once

// The build is done: commands may be handled.
void commandGateOpen(void);
// The teardown starts: waits until no command is being handled and lets no
// further command run. Takes `mutex`, so the caller must not hold it.
void commandGateStop(void);
// Blocks while the build runs. True when commands may be handled, false once
// handling has stopped.
bool commandGateWait(void);
// Whether commands may be handled; the caller holds `mutex`.
bool commandGateIsOpen(void);
