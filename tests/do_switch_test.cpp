// The layout switcher against the host model's binding table and titles.
#include <vector>

#include "switching_fixture.h"

namespace {

// What the screen should hold after a sequence of mode codes, followed
// independently of the switcher: the layout's code and the source in the big
// window.
struct Screen {
    // The start state is the nine-plus-one layout with source 9 in the big window, the same state
    // the switcher is in before its first switch.
    int mode = 199;
    int big = 9;

    // Codes 190 to 198 swap source c % 10 with source 9. From 199, code 193 gives big 3 and mode
    // 193; a second 193 gives big 9 and mode 199; 198 instead of it gives big 8 at once, with no
    // undo between.
    void apply(int c) {
        if (c >= 190 && c <= 199) {
            if (c == 199 || mode == c) {
                big = 9;  // 199, or the exchange on screen done again: undone
            } else {
                big = c % 10;
            }
            // Source 9 in the big window is the plain layout whichever code led there, so after an
            // undo the same code exchanges again.
            mode = big == 9 ? 199 : c;
        } else {
            // The other layouts leave big alone. Since mode changes, 193, 140, 193 exchanges
            // source 3 again instead of undoing it.
            mode = c;
        }
    }

    // (source shown, window) for every window of the layout.
    std::vector<std::pair<int, int>> windows() const {
        std::vector<std::pair<int, int>> out;
        if (mode >= 100 && mode <= 109) {
            out.emplace_back(mode % 10, 0);
        } else if (mode >= 140 && mode <= 142) {
            // Pages start at sources 1, 5 and 6, so 141 shows 5 to 8 and 142 shows 6 to 9, with 6
            // to 8 on both.
            const int first = mode == 140 ? 1 : mode == 141 ? 5 : 6;
            for (int w = 0; w < 4; ++w) out.emplace_back(first + w, w);
        } else {
            // With big 3, window 3 shows source 9 and window 9 shows source 3. With big 9 no small
            // window matches, and each shows the source of its own number.
            for (int w = 0; w < 9; ++w) out.emplace_back(w == big ? 9 : w, w);
            out.emplace_back(big, 9);
        }
        return out;
    }

    BindingSet bindings() const {
        BindingSet out;
        for (auto [source, window] : windows()) out.emplace(source, window);
        return out;
    }
};

// Ten codes give 100 ordered pairs and 200 switches, among them each code followed by itself.
const int kCodes[] = {199, 193, 190, 198, 140, 141, 142, 100, 105, 109};

TEST_F(SwitchingTest, EveryTransitionLeavesTheBindingsWindowsAndTitlesOfTheNewLayout) {
    // Neither the screen model nor the switcher is reset between pairs, so both must see the same
    // codes in the same order.
    Screen screen;
    int switches = 0;
    for (int from : kCodes) {
        for (int to : kCodes) {
            for (int code : {from, to}) {
                SCOPED_TRACE(testing::Message() << "switch " << ++switches << " to " << code << " (pair " << from
                                                << " -> " << to << ")");
                switch_to(code);
                screen.apply(code);
                ASSERT_EQ(window_bindings(), screen.bindings());
                ASSERT_EQ(previous_mode_all, screen.mode);
                if (code >= 190) {
                    ASSERT_EQ(who_in_pos9, screen.big);
                }
                const auto windows = screen.windows();
                // The count, 10, 4 or 1, catches windows of the former layout that were left
                // enabled; the binding check alone would not.
                ASSERT_EQ(mpi_test::vo_enabled_windows(0).size(), windows.size());
                ASSERT_EQ(mpi_test::rgn_regions().size(), windows.size()) << "one title per window";
                for (auto [source, window] : windows) {
                    ASSERT_NE(pGOsdLog[window], nullptr);
                    EXPECT_STREQ(pGOsdLog[window]->szTitle, source_name(source)) << "window " << window;
                    // A non-null entry does not show that the title is live, so its state is
                    // checked too.
                    EXPECT_NE(pGOsdLog[window]->nShow, OSD_SHOW_DESTROYED);
                }
            }
        }
    }
    // The last pair ends on 109, so one binding is expected here.
    EXPECT_EQ(layoutBindings().size(), screen.bindings().size());
}

TEST_F(SwitchingTest, ExchangeAndItsUndo) {
    switch_to(193);
    // Only the pairs {9, 3} and {3, 9} differ from the plain layout; source comes first, window
    // second.
    EXPECT_EQ(window_bindings(), (BindingSet{{0, 0}, {1, 1}, {2, 2}, {9, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}, {8, 8},
                                             {3, 9}}));
    EXPECT_EQ(previous_mode_all, 193);
    EXPECT_EQ(current_vdeio_display_mode, 9);
    EXPECT_EQ(who_in_pos9, 3);
    EXPECT_STREQ(pGOsdLog[9]->szTitle, "ZH-2-1");
    EXPECT_STREQ(pGOsdLog[3]->szTitle, "CAMER");
    EXPECT_EQ(pGOsdLog[9]->nWidth, 112) << "the big window's title is sized for its class";

    switch_to(193);
    EXPECT_EQ(window_bindings(), (BindingSet{{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7},
                                             {8, 8}, {9, 9}}));
    EXPECT_EQ(previous_mode_all, 199) << "an exchange just undone is recorded as 199";
    EXPECT_EQ(who_in_pos9, 9);
}

// A window shows only pictures of the source bound to it: after an exchange
// with a source that has sent nothing, the big window shows the background,
// not the picture of the source it showed before, under the new title.
TEST_F(SwitchingTest, ExchangedWindowsShowOnlyTheirNewSourcesPictures) {
    const auto camera = mpi_test::solid(384, 216, 255, 0, 0);
    mpi_test::inject_from({HI_ID_VPSS, 9, 0}, camera);
    // Window 9 must hold the camera's picture first, or finding it empty after the switch would
    // prove nothing.
    ASSERT_EQ(mpi_test::vo_window(0, 9).latest, camera);
    switch_to(193);
    EXPECT_FALSE(mpi_test::vo_window(0, 9).latest) << "source 3 has sent nothing";
    EXPECT_EQ(mpi_test::vo_window(0, 3).latest, camera) << "source 9's latest picture, at once";
    const auto third = mpi_test::solid(384, 216, 0, 255, 0);
    mpi_test::inject_from({HI_ID_VPSS, 3, 0}, third);
    EXPECT_EQ(mpi_test::vo_window(0, 9).latest, third);
}

TEST_F(SwitchingTest, LeavingTheNinePlusOneLayoutKeepsTheExchangedSource) {
    switch_to(193);
    switch_to(140);
    // These messages are matched to the character, the numbers in them included.
    EXPECT_NE(last_output_.find("[do_switch_all]-242: STOP MODE 9\n"), std::string::npos);
    EXPECT_NE(last_output_.find("[do_switch_all]-259: START MODE 4\n"), std::string::npos);
    EXPECT_EQ(window_bindings(), (BindingSet{{1, 0}, {2, 1}, {3, 2}, {4, 3}}));
    EXPECT_EQ(previous_mode_all, 140);
    EXPECT_EQ(current_vdeio_display_mode, 4);
    EXPECT_EQ(who_in_pos9, 3) << "kept while another layout is shown";
    switch_to(199);
    EXPECT_EQ(who_in_pos9, 9);
}

TEST_F(SwitchingTest, OneWindowModesAndTheirRepeat) {
    switch_to(105);
    EXPECT_EQ(window_bindings(), (BindingSet{{5, 0}}));
    EXPECT_EQ(current_vdeio_display_mode, 1);
    EXPECT_EQ(pGOsdLog[0]->nWidth, 152) << "class 1: the 1920-pixel window's cell step";
    EXPECT_NE(last_output_.find("[do_switch_all]-275: 100 = 5\n"), std::string::npos);
    // Unlike an exchange code, a repeated one-window code does not toggle: source 5 stays.
    switch_to(105);
    EXPECT_EQ(last_output_.find("STOP MODE"), std::string::npos) << "same family: the window set stays";
    EXPECT_EQ(window_bindings(), (BindingSet{{5, 0}}));
}

TEST_F(SwitchingTest, EachSwitchWritesOneLogLine) {
    switch_to(141);
    switch_to(105);
    const std::string log = log_text();
    ASSERT_EQ(count_of(log, "\n"), 2u);
    // A line holds the mode before the switch, so the first line's command, 141, is the second
    // line's previous mode.
    EXPECT_NE(log.find("  previous_mode_all = 199    cmd         =141 \n"), std::string::npos);
    EXPECT_NE(log.find("  previous_mode_all = 141    cmd         =105 \n"), std::string::npos);
    EXPECT_EQ(log[4], '-') << "lines start with the time stamp";
}

TEST_F(SwitchingTest, AnythingButAModeCodeChangesNothing) {
    // Most of these lie just outside a range of valid codes: 110 after 109, 143 after 142, 189 and
    // 200 around 190 to 199.
    for (int code : {0, -2, 143, 189, 200, 110}) {
        switch_to(code);
        EXPECT_EQ(previous_mode_all, 199);
        EXPECT_EQ(window_bindings().size(), 10u);
    }
}

}  // namespace
