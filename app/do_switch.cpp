/*
 * Switches the screen from one layout to another by taking down the old one and building the new
 * one. do_switch_all takes the old mode from previous_mode_all, removes its titles and bindings,
 * replaces the window set if the layout family changes, then binds the sources and draws the
 * titles of the new mode. The globals hold the result and decide what the next switch has to undo,
 * so they must agree with the real bindings. layoutBindings works out the present bindings from
 * them instead of keeping a list.
 */
#include "do_switch.h"

#include "event_log.h"
#include "qv_osd.h"
#include "sample_comm_vo.h"
#include "sample_comm_vpss.h"

// The start values describe the 9+1 layout with nothing exchanged, and that is what the first
// switch unbinds and stops.
int previous_mode_all = 199;
int current_vdeio_display_mode = 9;
int who_in_pos9 = 9;

// The switcher's console lines carry fixed line numbers.
#define SWITCH_PRT(line, fmt, ...) printf("[%s]-%d: " fmt, "do_switch_all", line, ##__VA_ARGS__)

namespace {

constexpr int kLayer = 0;
constexpr int kBigWindow = 9;

void bind(int group, int window) { SAMPLE_COMM_VPSS_Bind_VO(group, 0, kLayer, window); }
void unbind(int group, int window) { SAMPLE_COMM_VPSS_UnBind_VO(group, 0, kLayer, window); }

bool in(int code, int lo, int hi) { return code >= lo && code <= hi; }

// The first source of a four-window page.
int pageOffset(int page) { return page == 140 ? 1 : page == 141 ? 5 : 6; }

void titlesOff(int p) {
    if (in(p, 190, 199)) {
        for (int w = 0; w <= kBigWindow; ++w) {
            printf("switch osd %d\n", w);
            QV_OSD_Destory1(w, 0, 0);
        }
    } else if (in(p, 140, 142)) {
        for (int w = 0; w < 4; ++w) QV_OSD_Destory1(w, 0, 0);
    } else if (in(p, 100, 109)) {
        QV_OSD_Destory1(0, 0, 0);
    }
}

// Removes the bindings of the 9+1 layout being left, or changed.
void unbindNinePlusOne(int p, int c) {
    // The last digit names the small window and source concerned: 193 gives 3. For 199 it is 9,
    // which the loops over 0-8 never reach.
    const int P = p % 10, C = c % 10;
    if (c <= 189) {
        for (int i = 0; i < 9; ++i) {
            if (p != 199 && i == P) {
                unbind(P, kBigWindow);
                unbind(kBigWindow, P);
                continue;
            }
            if (p == 199) unbind(kBigWindow, kBigWindow);
            unbind(i, i);
            SWITCH_PRT(172, "cmd < 190 i=%d\n", i);
        }
        return;
    }
    if (p != c) {
        // With p at 199, P is 9 and this frees group 9 from the big window. From 193 to 195 it
        // frees group 3 there, then group 5 from window 5 and group 9 from window 3.
        unbind(P, kBigWindow);
        unbind(C, C);
        if (p != 199) unbind(kBigWindow, P);
        for (int i = 0; i < 9; ++i) {
            if (i == C) continue;
            unbind(i, i);
            SWITCH_PRT(215, "i=%d\n", i);
        }
        return;
    }
    for (int i = 0; i < 9; ++i) {
        if (p != 199 && i == P) {
            unbind(P, kBigWindow);
            unbind(kBigWindow, P);
            continue;
        }
        unbind(i, i);
        SWITCH_PRT(215, "i=%d\n", i);
    }
}

void unbinds(int p, int c) {
    const int P = p % 10;
    if (in(p, 100, 109)) {
        unbind(P, 0);
    } else if (in(p, 140, 142)) {
        static const int kLine[3] = {108, 117, 126};
        for (int w = 0; w < 4; ++w) {
            const int group = w + pageOffset(p);
            unbind(group, w);
            SWITCH_PRT(kLine[P], "%d = %d\n", p, group);
        }
    } else if (in(p, 190, 199)) {
        SWITCH_PRT(137, "previous_mode_all = %d\n", p);
        unbindNinePlusOne(p, c);
    }
}

// The window set of each layout family: how it is stopped and started, with
// the console lines that say so. Families are code / 10 (10, 14 and 19).
struct WindowSet {
    int family;
    int stop_line, stop_code, start_line;
    SAMPLE_VO_MODE_E layout;
    int kind;  // 1, 4 or 9, as current_vdeio_display_mode holds it
};

const WindowSet kWindowSets[] = {
    {10, 232, VO_STOP_1, 254, VO_MODE_1MUX, 1},
    {14, 237, VO_STOP_4, 259, VO_MODE_2X2, 4},
    {19, 242, VO_STOP_10, 264, VO_MODE_9_1, 9},
};

const WindowSet* windowSetOf(int code) {
    for (const WindowSet& w : kWindowSets)
        if (w.family == code / 10) return &w;
    return nullptr;
}

void stopWindowSet(int p) {
    if (const WindowSet* w = windowSetOf(p)) {
        SWITCH_PRT(w->stop_line, "STOP MODE %d\n", w->kind);
        SAMPLE_COMM_VO_StopChn(kLayer, w->stop_code);
    }
}

void startWindowSet(int c) {
    if (const WindowSet* w = windowSetOf(c)) {
        SWITCH_PRT(w->start_line, "START MODE %d\n", w->kind);
        SAMPLE_COMM_VO_StartChn(kLayer, w->layout);
    }
}

// The sources must be those pageOffset gives, since unbinds uses it to remove them again: 141 puts
// source 5 in window 0 and source 8 in window 3.
void bindFourWindows(int c) {
    const int C = c % 10;
    for (int w = 0; w < 4; ++w) {
        if (C == 0) {
            bind(w + 1, w);
            SWITCH_PRT(286, "140 = %d\n", w + 1);
        } else if (C == 1) {
            bind(w + 5, w);
            SWITCH_PRT(295, "141 = %d\n", w + 5);
        } else if (C == 2) {
            SWITCH_PRT(303, "142 b = %d %d\n", w + 6, w);
            bind(w + 6, w);
            SWITCH_PRT(305, "142 e = %d %d\n", w + 6, w);
        }
    }
}

void bindNinePlusOne(int p, int c) {
    const int C = c % 10;
    for (int i = 0; i < 9; ++i) {
        SWITCH_PRT(326, "FLAGS7\n");
        // From 199, code 193 puts group 3 in the big window and group 9 in window 3. The same code
        // again, with 193 still on screen, takes the next branch and puts both back. For 199
        // neither branch applies, and do_switch_all has already bound group 9.
        if (i == C && p != c) {
            bind(C, kBigWindow);
            SWITCH_PRT(330, "CMD = %d\n", c);
            bind(kBigWindow, C);
            who_in_pos9 = C;
        } else if (i == C) {
            bind(kBigWindow, kBigWindow);
            bind(C, C);
            who_in_pos9 = 9;
        } else {
            SWITCH_PRT(353, "BIND9 i begin=%d\n", i);
            bind(i, i);
            SWITCH_PRT(355, "BIND9 i end=%d\n", i);
        }
    }
}

void titlesNinePlusOne(int p, int c) {
    const int C = c % 10;
    for (int i = 0; i < 9; ++i) {
        printf("add osd %d\n", i);
        // The same cases as in bindNinePlusOne: after an exchange with 193 the big window is
        // titled 193 and window 3 is titled 199.
        if (i == C && p != c) {
            QV_OSD_Init(kBigWindow, 10, c, 0);
            QV_OSD_Init(i, 9, 199, 0);
        } else if (i == C) {
            QV_OSD_Init(kBigWindow, 10, 199, 0);
            QV_OSD_Init(i, 9, c, 0);
        } else {
            QV_OSD_Init(i, 9, i + 190, 0);
        }
    }
}

void titlesOn(int p, int c) {
    if (in(c, 190, 199)) {
        if (c == 199) QV_OSD_Init(kBigWindow, 10, 199, 0);
        titlesNinePlusOne(p, c);
    } else if (in(c, 140, 142)) {
        for (int w = 0; w < 4; ++w) QV_OSD_Init(w, 4, w + pageOffset(c), 0);
    } else if (in(c, 100, 109)) {
        QV_OSD_Init(0, 1, c, 0);
    }
}

}  // namespace

bool isModeCode(int mode) { return in(mode, 100, 109) || in(mode, 140, 142) || in(mode, 190, 199); }

int do_switch_all(int c, FILE* log) {
    if (!isModeCode(c)) return 0;  // only mode codes are executed
    const int p = previous_mode_all;
    // Within a family the windows keep running and only bindings and titles change: 193 to 195
    // compares 19 with 19, while 199 to 141 compares 19 with 14.
    const bool family_changes = p / 10 != c / 10;

    SWITCH_PRT(39, "SWITCH BEGIN\n");
    SWITCH_PRT(40, "previous_mode_all=%d cmd=%d\n", p, c);
    logLine(log, eventTime(), "previous_mode_all = %3d    cmd         =%3d \n", p, c);

    // Titles and bindings of the old mode come off while its windows are still running;
    // stopWindowSet follows.
    titlesOff(p);
    unbinds(p, c);

    SWITCH_PRT(227, "FLAGS1 \n");
    if (family_changes) stopWindowSet(p);
    SWITCH_PRT(249, "FLAGS2 \n");
    if (family_changes) startWindowSet(c);

    SWITCH_PRT(271, "FLAGS3 \n");
    if (in(c, 100, 109)) {
        bind(c % 10, 0);
        SWITCH_PRT(275, "100 = %d\n", c % 10);
        current_vdeio_display_mode = 1;
    }
    SWITCH_PRT(278, "FLAGS4 \n");
    if (in(c, 140, 149)) {
        bindFourWindows(c);
        current_vdeio_display_mode = 4;
    }
    SWITCH_PRT(316, "FLAGS5 \n");
    if (in(c, 190, 199)) {
        if (c == 199) {
            bind(kBigWindow, kBigWindow);
            who_in_pos9 = 9;
        }
        SWITCH_PRT(323, "FLAGS6\n");
        bindNinePlusOne(p, c);
        current_vdeio_display_mode = 9;
    }

    titlesOn(p, c);

    // Undoing an exchange leaves who_in_pos9 at 9, so executing 193 twice ends as 199, and a third
    // 193 exchanges again. who_in_pos9 may also be 9 under a page or one-window code, so the last
    // of these lines puts such a code back: 141 becomes 199, then 141.
    previous_mode_all = c;
    if (who_in_pos9 == 9) previous_mode_all = 199;
    if (c <= 189) previous_mode_all = c;
    SWITCH_PRT(439, "SWITCH EDN\n");
    return 0;
}

void do_switch_4(void) {}

std::vector<std::pair<int, int>> layoutBindings(void) {
    const int mode = previous_mode_all;
    std::vector<std::pair<int, int>> pairs;
    if (in(mode, 100, 109)) {
        pairs.emplace_back(mode % 10, 0);
    } else if (in(mode, 140, 142)) {
        for (int w = 0; w < 4; ++w) pairs.emplace_back(w + pageOffset(mode), w);
    } else {
        for (int w = 0; w <= kBigWindow; ++w) pairs.emplace_back(w, w);
        if (who_in_pos9 != 9) {
            // Index and window are equal here, so with source 3 exchanged entry 3 becomes {9, 3}
            // and entry 9 becomes {3, 9}.
            pairs[who_in_pos9] = {kBigWindow, who_in_pos9};
            pairs[kBigWindow] = {who_in_pos9, kBigWindow};
        }
    }
    return pairs;
}
