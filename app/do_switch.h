// The layout switcher: rearranges the output among the one-window, four-window
// and 9+1 layouts.
//
// A mode code names a layout and its content: 100-109 one window showing
// source code%10; 140, 141, 142 the four-window pages of sources 1-4, 5-8 and
// 6-9; 199 the 9+1 layout, 190-198 the 9+1 layout with source code%10
// exchanged with the big window. VPSS group g always carries source g.
#pragma once

#include <stdio.h>

#include <utility>
#include <vector>

// The layout on screen: its mode code, its kind (1, 4 or 9) and the source in
// the big window of the 9+1 layout (9 when none is exchanged).
extern int previous_mode_all;
extern int current_vdeio_display_mode;
extern int who_in_pos9;

// Executes a mode code; always 0. Called with `mutex` held.
int do_switch_all(int mode, FILE* log);
void do_switch_4(void);

bool isModeCode(int mode);

// The (VPSS group, window) bindings of the layout on screen.
std::vector<std::pair<int, int>> layoutBindings(void);
