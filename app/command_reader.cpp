/*
 * Turns bytes from the command FIFO into cursor moves and layout switches. commandLoop feeds what
 * it reads to a CommandFramer, waits at the command gate and passes each record on to
 * handleCommandRecord, which works with `mutex` held. A cursor move goes through set_cmd, which
 * shifts the highlighted title and leaves in `pending` the mode code that a later confirm hands to
 * do_switch_all. A page or 9+1 command sets `pending` itself and switches at once. The cursor is
 * msg->pos: pos[0] is the present window, pos[1] the one a move leads to.
 */
#include "command_reader.h"

#include <errno.h>
#include <poll.h>
#include <string.h>
#include <unistd.h>

#include "command_framer.h"
#include "command_gate.h"
#include "do_switch.h"
#include "event_log.h"
#include "qv_osd.h"

int cmd_confirm = 0;
int witch_mode_4 = 0;
int cmd_response = 0;

#define CMD_PRT(func, line, fmt, ...) printf("[%s]-%d: " fmt, func, line, ##__VA_ARGS__)

namespace {

constexpr int kBigWindow = 9;
constexpr useconds_t kReadRetryPause = 100 * 1000;
constexpr int kPartialRecordMs = 250;

void redraw(int window, int winclass, int titlecode, int selected) {
    QV_OSD_Destory1(window, 0, 0);
    QV_OSD_Init(window, winclass, titlecode, selected);
}

// The title of a 9+1 window: a small window names its source (source 9 when
// it holds the exchanged source), the big window the source it shows.
void redrawNinePlusOne(int window, int selected) {
    if (window == kBigWindow) {
        redraw(kBigWindow, 10, who_in_pos9, selected);
    } else {
        redraw(window, 9, window == who_in_pos9 ? 199 : window, selected);
    }
}

// Four-window layout: window 0 top-left, 1 bottom-left, 2 top-right, 3 bottom-right.
void moveFourWindows(int move, message_info* msg) {
    // The row is the window the cursor is in, the column the move less 45. Right is 50 in the
    // record and 45 here, so from window 0 it reads row 0, column 0 and gives window 2.
    static const int kTarget[4][4] = {
        // right, down, left, up  (-1: no move)
        {2, 1, -1, -1},
        {3, -1, -1, 0},
        {-1, 3, 0, -1},
        {-1, -1, 1, 2},
    };
    const int from = msg->pos[0];
    const int to = kTarget[from][move - 45];
    msg->pos[1] = to < 0 ? from : to;
    // The first source of the last page chosen; before any page command witch_mode_4 is 0 and
    // counts as sources 1-4. On page 141 with the cursor on window 2 the confirm code becomes 100
    // + 2 + 5 = 107, source 7 alone.
    const int offset = witch_mode_4 == CMD_PAGE_5_8 ? 5 : witch_mode_4 == CMD_PAGE_6_9 ? 6 : 1;
    redraw(from, 4, from + offset, 0);
    redraw(msg->pos[1], 4, msg->pos[1] + offset, 1);
    cmd_confirm = 100 + msg->pos[1] + offset;
}

// 9+1 layout: windows 0-3 along the bottom from the left, 4 the bottom-right
// corner, 5-8 up the right-hand column, 9 the big window.
void moveNinePlusOne(int move, message_info* msg) {
    const int cur = msg->pos[0];
    int target = cur;
    bool moved = false;
    // How the move changes cmd_confirm: a small window gives its exchange code, 194 for window 4;
    // the big window gives the one-window code of the source it shows, 103 when that is source 3;
    // kKeep leaves the earlier code.
    enum { kSmallConfirm, kBigConfirm, kKeep } confirm = kKeep;
    switch (move) {
        case 55:  // right
            if (cur <= 3) { target = cur + 1; moved = true; }
            else if (cur == kBigWindow) { target = 8; moved = true; }
            confirm = kSmallConfirm;
            break;
        case 56:  // down
            if (cur >= 5 && cur <= 8) { target = cur - 1; moved = true; }
            else if (cur == kBigWindow) { target = 0; moved = true; }
            confirm = kSmallConfirm;
            break;
        case 57:  // left
            // Left from window 0 or 9 fits neither case, so nothing is redrawn and cmd_confirm
            // keeps its value.
            if (cur >= 1 && cur <= 4) { target = cur - 1; moved = true; confirm = kSmallConfirm; }
            else if (cur >= 5 && cur <= 8) { target = kBigWindow; moved = true; confirm = kBigConfirm; }
            break;
        case 58:  // up
            if (cur >= 4 && cur <= 7) { target = cur + 1; moved = true; confirm = kSmallConfirm; }
            else if (cur <= 3) { target = kBigWindow; moved = true; confirm = kBigConfirm; }
            break;
    }
    msg->pos[1] = target;
    if (moved) {
        redrawNinePlusOne(cur, 0);
        redrawNinePlusOne(target, 1);
    }
    if (confirm == kSmallConfirm) cmd_confirm = target + 190;
    if (confirm == kBigConfirm) cmd_confirm = who_in_pos9 + 100;
}

void printFlags(message_info* msg) {
    for (int k = 0; k < RING_COUNT; ++k) CMD_PRT("Media_Common_Receive_thread", 836, " not show %d\n", msg->not_show[k]);
}

}  // namespace

int set_cmd(char* record, message_info* msg, FILE* log) {
    const int in_cmd = static_cast<unsigned char>(record[7]);
    CMD_PRT("set_cmd", 459, "in_cmd = %d", in_cmd);
    int move;
    switch (current_vdeio_display_mode) {
        case 9:
            move = in_cmd + 5;
            if (msg->pos[0] < 0 || msg->pos[0] > 9 || msg->pos[1] < 0 || msg->pos[1] > 9) msg->pos[0] = msg->pos[1] = 0;
            break;
        case 4:
            move = in_cmd - 5;
            if (msg->pos[0] < 0 || msg->pos[0] > 3) msg->pos[0] = 0;
            break;
        default:
            // The -2 ends up in `pending`. It is no mode code, so a confirm after it does nothing.
            return -2;  // no cursor in the one-window layout
    }
    const struct tm when = eventTime();
    logLine(log, when, "begin msg->pos[0] = %-3d    msg->pos[1] = %-3d \n", msg->pos[0], msg->pos[1]);
    if (current_vdeio_display_mode == 9) {
        moveNinePlusOne(move, msg);
    } else {
        moveFourWindows(move, msg);
    }
    logLine(log, when, "begin msg->pos[0] = %-3d    msg->pos[1] = %-3d \n", msg->pos[0], msg->pos[1]);
    msg->pos[0] = msg->pos[1];
    return cmd_confirm;
}

void hideSourcesOffScreen(message_info* msg, int mode) {
    // Source n has its flag at index n - 1. Mode 142 hides sources 1-5, at indexes 0-4; the 9+1
    // codes hide nothing.
    for (int source = 1; source <= RING_COUNT; ++source) {
        bool shown;
        if (mode == CMD_PAGE_1_4) shown = source <= 4;
        else if (mode == CMD_PAGE_5_8) shown = source >= 5 && source <= 8;
        else if (mode == CMD_PAGE_6_9) shown = source >= 6;
        else if (mode >= 100 && mode <= 109) shown = source == mode % 10;
        else shown = true;
        if (!shown) setSourceVisibility(msg, source - 1, 1);
    }
}

void handleCommandRecord(const unsigned char* record, message_info* msg, FILE* log, int* pending) {
    const int cmd = record[7];
    if (!isLayoutCommand(cmd) && !isCursorCommand(cmd)) return;

    pthread_mutex_lock(&mutex);
    // commandGateWait may have said yes just before the teardown began. commandGateStop needs
    // `mutex` too, so a yes read here holds until the unlock.
    if (!commandGateIsOpen()) {
        pthread_mutex_unlock(&mutex);
        return;
    }
    if (isLayoutCommand(cmd)) {
        cmd_response = 1;
        if (cmd == CMD_NINE_PLUS_ONE) *pending = 199;
        // Later cursor moves need witch_mode_4 to work out which source a window shows. A confirm
        // changes neither variable and runs what is already pending.
        if (cmd >= CMD_PAGE_1_4 && cmd <= CMD_PAGE_6_9) *pending = witch_mode_4 = cmd;
    } else {
        if (!hasRecordHeader(record)) {
            pthread_mutex_unlock(&mutex);
            return;
        }
        char copy[FIFO_CMD_SIZE];
        memcpy(copy, record, sizeof copy);
        *pending = set_cmd(copy, msg, log);
    }
    // Nothing to execute: a left move at window 0 before cmd_confirm was ever set yields 0, for
    // example. cmd_response must go back to 0, or the next cursor move would pass the test for 1
    // below and switch the layout.
    if (*pending == 0 || (cmd == CMD_CONFIRM && !isModeCode(*pending))) {
        cmd_response = 0;
        pthread_mutex_unlock(&mutex);
        return;
    }
    // hideSourcesOffScreen sets only the sources a layout leaves out, so the ones it shows again
    // depend on this reset.
    for (int k = 0; k < RING_COUNT; ++k) setSourceVisibility(msg, k, -1);
    printf("cmd_response = %d   cmd = %d\n", cmd_response, *pending);
    if (cmd_response == 1) {
        do_switch_all(*pending, log);
        msg->pos[0] = msg->pos[1] = 0;
        cmd_response = 0;
        CMD_PRT("Media_Common_Receive_thread", 799, "bck_not_show cmd = %d\n", *pending);
        hideSourcesOffScreen(msg, *pending);
        printFlags(msg);
    }
    pthread_mutex_unlock(&mutex);
}

void commandLoop(message_info* msg, FILE* log, const std::atomic<bool>* stop) {
    CommandFramer framer;
    int pending = 0;
    for (;;) {
        if (framer.partial()) {
            // The rest of a record comes with it or right after; what waits
            // longer is dropped, so that later bytes cannot complete it.
            pollfd waiting = {msg->fifofd[0], POLLIN, 0};
            const int ready = poll(&waiting, 1, kPartialRecordMs);
            if (ready < 0 && errno == EINTR) continue;
            if (ready == 0) {
                framer.dropPartial();
                continue;
            }
        }
        unsigned char bytes[FIFO_CMD_SIZE];
        const ssize_t n = read(msg->fifofd[0], bytes, sizeof bytes);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (stop != nullptr && stop->load()) return;
            puts("read fifo cmd error");
            // Without the pause a closed FIFO would make the loop spin, as read then returns 0 at
            // once.
            usleep(kReadRetryPause);
            continue;
        }
        framer.push(bytes, static_cast<size_t>(n), [&](const unsigned char* record) {
            if (commandGateWait()) handleCommandRecord(record, msg, log, &pending);  // else handling has stopped for good
        });
    }
}

void* Media_Common_Receive_thread(void* arg) {
    FILE* log = INIT_Log(MOSARO_EVENT_LOG);
    if (log == NULL) puts("fp null");  // commands are still handled, without a log
    commandLoop(static_cast<message_info*>(arg), log);
    return NULL;
}
