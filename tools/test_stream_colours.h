// The solid colours of the RTSP test server's streams: stream i (from 1) has
// colour (i - 1) % count. Shared by the server and the tests that check them.
#pragma once

struct TestStreamColour {
    unsigned char r, g, b;
    const char* name;
};

inline constexpr TestStreamColour kTestStreamColours[] = {
    {220, 30, 30, "red"},    {30, 200, 30, "green"},   {30, 30, 220, "blue"},
    {230, 220, 40, "yellow"}, {40, 210, 220, "cyan"},   {210, 40, 210, "magenta"},
    {240, 240, 240, "white"}, {240, 140, 20, "orange"}, {110, 40, 160, "purple"},
};
inline constexpr int kTestStreamColourCount = sizeof kTestStreamColours / sizeof kTestStreamColours[0];

inline const TestStreamColour& testStreamColour(int stream) {
    return kTestStreamColours[(stream - 1) % kTestStreamColourCount];
}
