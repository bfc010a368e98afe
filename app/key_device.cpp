/*
 * Reports front-panel key events on the console from inside a signal handler. armKeyDevice opens
 * the device and makes it raise SIGIO; signalio_handler then reads it empty byte by byte, and
 * reportKey looks each code up with Slot_Key_Map and prints it. Lines are put together in
 * LineWriter and sent with write(), as printf must not be called in a signal handler.
 */
#include "key_device.h"

#include "signal_install.h"

#include <atomic>

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

int fd = -1;

const pin_desc pins_desc[8] = {
    {0, 0x00, 0x80}, {1, 0x01, 0x81}, {2, 0x02, 0x82}, {3, 0x03, 0x83},
    {4, 0x04, 0x84}, {5, 0x05, 0x85}, {6, 0x06, 0x86}, {7, 0x07, 0x87},
};

namespace {

constexpr int kKeys = 8;
constexpr int kNoKey = 16;

// A line assembled without stdio, so the signal handler can print it.
class LineWriter {
public:
    LineWriter& text(const char* s) {
        while (*s && len_ < sizeof buf_) buf_[len_++] = *s++;
        return *this;
    }
    LineWriter& dec(unsigned v) {
        // Ten digits hold the largest 32-bit value. They are produced last digit first and copied
        // backwards; the do-while makes 0 print as one digit.
        char digits[10];
        int n = 0;
        do {
            digits[n++] = static_cast<char>('0' + v % 10);
            v /= 10;
        } while (v);
        while (n && len_ < sizeof buf_) buf_[len_++] = digits[--n];
        return *this;
    }
    LineWriter& hex(unsigned v) {
        static const char kDigits[] = "0123456789abcdef";
        char digits[8];
        int n = 0;
        do {
            digits[n++] = kDigits[v & 0xF];
            v >>= 4;
        } while (v);
        while (n && len_ < sizeof buf_) buf_[len_++] = digits[--n];
        return *this;
    }
    void write_out() {
        size_t done = 0;
        while (done < len_) {
            ssize_t n = write(STDOUT_FILENO, buf_ + done, len_ - done);
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
    }

private:
    char buf_[96];
    size_t len_ = 0;
};

void reportKey(uint8_t code) {
    const int k = Slot_Key_Map(code);
    if (k < kKeys) {
        LineWriter().text("key").dec(pins_desc[k].key_no).text(" ----> 按下: 0x").hex(code).text("\r\n").write_out();
    } else if (k < kNoKey) {
        // Slots 8-15 are releases: 0x83 maps to 11, and 11 - 8 is key 3.
        const unsigned key = pins_desc[k - kKeys].key_no;
        LineWriter().text("iddkey").dec(key).text(" ----> 弹起: 0x").hex(code).text("\r\n").write_out();
        LineWriter().text("key").dec(key).text(" ----> 弹起: 0x").hex(code).text("\r\n").write_out();
    } else {
        LineWriter().text("unknown key code: 0x").hex(code).text("\r\n").write_out();
    }
}

}  // namespace

int Slot_Key_Map(uint8_t code) {
    for (int k = 0; k < kKeys; ++k)
        if (pins_desc[k].press_code == code) return k;
    for (int k = 0; k < kKeys; ++k)
        if (pins_desc[k].release_code == code) return kKeys + k;
    return kNoKey;
}

void signalio_handler(int sig) {
    (void)sig;
    // SIGIO may run on several threads at once. One of them reads and reports
    // while the others only ask it to look again, so the events come out in
    // the order they arrived.
    static std::atomic<unsigned> requests{0};
    static_assert(std::atomic<unsigned>::is_always_lock_free);
    if (requests.fetch_add(1) != 0) return;
    // The handler may interrupt code that has yet to look at errno.
    const int saved = errno;
    // The number of requests this round answers. If two more signals come meanwhile the count is
    // 3, the exchange with 0 fails, `served` becomes 3 and the device is read again.
    unsigned served = 1;
    do {
        uint8_t code;
        while (fd >= 0 && read(fd, &code, 1) == 1) reportKey(code);  // non-blocking: stops when empty
    } while (!requests.compare_exchange_strong(served, 0));  // on failure `served` takes the new count
    errno = saved;
}

void armKeyDevice(void) {
    const int dev = open(KEY_DEVICE_PATH, O_RDWR, 0600);
    if (dev < 0) {
        puts("device open failure");
        return;
    }
    fd = dev;
    installSignalHandler(SIGIO, signalio_handler);
    fcntl(fd, F_SETOWN, getpid());
    const int flags = fcntl(fd, F_GETFL);
    // O_ASYNC comes last, once `fd`, handler and owner are in place. O_NONBLOCK lets the handler's
    // read loop end on an empty device instead of blocking.
    fcntl(fd, F_SETFL, flags | O_ASYNC | O_NONBLOCK);
}
