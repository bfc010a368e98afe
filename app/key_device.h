// The front-panel key device: one byte per event, 0x00-0x07 key 0-7 pressed,
// 0x80-0x87 released. Every event raises SIGIO and is reported on the console.
#pragma once

#include <stdint.h>

#define KEY_DEVICE_PATH "/dev/fakeTolmIntGpio_dev"

struct pin_desc {
    uint32_t key_no;
    uint8_t press_code;
    uint8_t release_code;
};

extern const pin_desc pins_desc[8];
extern int fd;  // the key device, -1 when it is not open

// 0-7: key k pressed; 8-15: key k-8 released; 16: no key.
int Slot_Key_Map(uint8_t code);
void signalio_handler(int sig);

// Opens the key device and arms SIGIO for it; prints "device open failure"
// and leaves `fd` at -1 when it cannot be opened.
void armKeyDevice(void);
