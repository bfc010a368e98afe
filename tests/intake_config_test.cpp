// The source table read from the configuration file: each line holding
// "rtsp://" is one URL without its line end; one too long for its slot leaves
// the slot empty.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "testRTSPClient.h"

namespace {

std::string writeConfig(const std::string& text) {
    std::string path = (std::filesystem::temp_directory_path() / "mosaro_config_XXXXXX").string();
    const int fd = mkstemp(path.data());
    EXPECT_GE(fd, 0);
    EXPECT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(fd);
    return path;
}

std::vector<std::string> slots() {
    std::vector<std::string> out;
    for (int k = 0; k < RTSP_SOURCE_SLOTS; ++k) out.emplace_back(rtsp_address[k]);
    return out;
}

std::string seventyCharacterUrl() {
    std::string url = "rtsp://192.168.1.10:554/";
    while (url.size() < 70) url += 'a' + static_cast<char>(url.size() % 26);
    return url;
}

struct ConfigCase {
    const char* name;
    std::string file;
    std::vector<std::string> expected;  // the nine slots
};

// Test names and failure messages show a case by its name, not by its bytes.
void PrintTo(const ConfigCase& c, std::ostream* os) { *os << c.name; }

std::vector<std::string> nine(std::vector<std::string> first) {
    first.resize(RTSP_SOURCE_SLOTS);
    return first;
}

std::vector<ConfigCase> cases() {
    std::string tenLines, nineUrls;
    std::vector<std::string> tenStored;
    for (int i = 1; i <= 10; ++i) {
        const std::string url = "rtsp://10.0.0." + std::to_string(i) + "/live";
        tenLines += url + "\n";
        if (i <= 9) tenStored.push_back(url);
    }
    const std::string longUrl = seventyCharacterUrl();
    return {
        {"CrLfIsDropped", "rtsp://cam/1\r\nrtsp://cam/2\r\n", nine({"rtsp://cam/1", "rtsp://cam/2"})},
        {"LfIsDropped", "rtsp://cam/1\nrtsp://cam/2\n", nine({"rtsp://cam/1", "rtsp://cam/2"})},
        {"LastLineWithoutLineEndIsWhole", "rtsp://cam/1\nrtsp://cam/22", nine({"rtsp://cam/1", "rtsp://cam/22"})},
        {"LastLineEndingInCrIsWhole", "rtsp://cam/1\nrtsp://cam/22\r", nine({"rtsp://cam/1", "rtsp://cam/22"})},
        {"OtherSpacesStay", "rtsp://cam/1 \t\n", nine({"rtsp://cam/1 \t"})},
        {"SixtyTwoCharactersFit", longUrl.substr(0, 62) + "\n", nine({longUrl.substr(0, 62)})},
        {"LongerUrlLeavesItsSlotEmpty", longUrl.substr(0, 63) + "\n" + longUrl + "\nrtsp://cam/3\n",
         nine({"", "", "rtsp://cam/3"})},
        {"CommentMentioningRtspTakesASlot", "# old camera rtsp://cam/0\n\nrtsp://cam/1\nnot a url\n",
         nine({"# old camera rtsp://cam/0", "rtsp://cam/1"})},
        {"TenthUrlIsNotStored", tenLines, tenStored},
        {"FourUrlsLeaveFiveSlotsEmpty", "rtsp://a/1\nrtsp://a/2\nrtsp://a/3\nrtsp://a/4\n",
         nine({"rtsp://a/1", "rtsp://a/2", "rtsp://a/3", "rtsp://a/4"})},
    };
}

class SourceConfigure : public ::testing::TestWithParam<ConfigCase> {};

TEST_P(SourceConfigure, FillsTheSlots) {
    const std::string path = writeConfig(GetParam().file);
    std::memset(rtsp_address, 'x', sizeof rtsp_address);
    testing::internal::CaptureStdout();
    const int stored = readSourceConfigure(path.c_str());
    const std::string out = testing::internal::GetCapturedStdout();
    std::remove(path.c_str());
    EXPECT_EQ(slots(), GetParam().expected);
    int nonEmpty = 0;
    for (const std::string& s : GetParam().expected) nonEmpty += !s.empty();
    EXPECT_EQ(stored, nonEmpty);
    for (int k = 0; k < RTSP_SOURCE_SLOTS; ++k) {
        const std::string& url = GetParam().expected[size_t(k)];
        if (!url.empty()) {
            EXPECT_NE(out.find("rsssss" + url + "\n"), std::string::npos) << out;
        }
    }
}

TEST(SourceConfigureFile, AUrlTooLongForItsSlotIsReported) {
    const std::string path = writeConfig("rtsp://cam/1\n" + seventyCharacterUrl() + "\n");
    testing::internal::CaptureStdout();
    readSourceConfigure(path.c_str());
    const std::string out = testing::internal::GetCapturedStdout();
    std::remove(path.c_str());
    EXPECT_NE(out.find("source 2: URL of 70 characters does not fit its slot (at most 62), source left empty: \"" +
                       seventyCharacterUrl() + "\"\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("rsssss" + seventyCharacterUrl().substr(0, 10)), std::string::npos) << out;
}

TEST(SourceConfigureFile, ALineEchoedInAReportShowsItsControlBytesEscaped) {
    // A URL line too long for its slot, with a console escape sequence, a bell
    // and a backslash in it; and a tenth URL line with a tab.
    std::string longLine = "rtsp://user:secret@cam/\x1b[2J\a\\";
    while (longLine.size() < 70) longLine += 'a';
    std::string file = longLine + "\n";
    for (int i = 1; i <= 9; ++i) file += "rtsp://10.0.0." + std::to_string(i) + "/live\n";
    file += "rtsp://cam/\tten\n";
    const std::string path = writeConfig(file);
    testing::internal::CaptureStdout();
    readSourceConfigure(path.c_str());
    const std::string out = testing::internal::GetCapturedStdout();
    std::remove(path.c_str());
    const std::string shown = "rtsp://user:****@cam/\\x1b[2J\\x07\\x5c" + std::string(70 - 29, 'a');
    EXPECT_NE(out.find("source 1: URL of 70 characters does not fit its slot (at most 62), source left empty: \"" +
                       shown + "\"\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("more than 9 source URLs: \"rtsp://cam/\\x09ten\" ignored\n"), std::string::npos) << out;
    for (const char c : out) {
        if (c == '\n') continue;
        EXPECT_TRUE(c >= 0x20 && c < 0x7F) << "byte " << int(static_cast<unsigned char>(c)) << " reached the console";
    }
    EXPECT_EQ(out.find("secret"), std::string::npos) << out;
}

INSTANTIATE_TEST_SUITE_P(Table, SourceConfigure, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<ConfigCase>& info) { return info.param.name; });

TEST(SourceConfigureFile, MissingFileLeavesEverySlotEmpty) {
    std::memset(rtsp_address, 'x', sizeof rtsp_address);
    testing::internal::CaptureStderr();
    EXPECT_EQ(readSourceConfigure("/nonexistent/vedio_source_configure.ini"), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("fialed open configure file!!!"), std::string::npos);
    EXPECT_EQ(slots(), nine({}));
}

// Whatever shape a line with credentials has, its password is printed nowhere.
TEST(SourceConfigureFile, PrintedUrlsHideTheirPassword) {
    std::string file = "rtsp://admin:secret@cam/1\n"
                       "# rtsp://admin:secret@old/1\n"
                       "   rtsp://admin:secret@indented/1\r\n"
                       "rtsp://admin:se/cret@slash/1\n"
                       "rtsp://admin:secret@" + std::string(60, 'h') + "/far\n";
    for (int i = 0; i < 6; ++i) file += "rtsp://admin:secret@more/" + std::to_string(i) + "\n";
    const std::string path = writeConfig(file);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    readSourceConfigure(path.c_str());
    const std::string out = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    std::remove(path.c_str());
    EXPECT_STREQ(rtsp_address[0], "rtsp://admin:secret@cam/1");
    EXPECT_EQ(out.find("secret"), std::string::npos) << out;
    EXPECT_EQ(out.find("cret"), std::string::npos) << out;
    EXPECT_NE(out.find("rsssssrtsp://admin:****@cam/1"), std::string::npos) << out;
    EXPECT_NE(out.find("more than 9 source URLs"), std::string::npos) << out;
}

}  // namespace
