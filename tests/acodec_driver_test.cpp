// The fake "/dev/acodec": what it accepts and refuses, its log and state,
// injected faults and a missing node.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>

#include <cstdint>

#include "hi_acodec.h"
#include "hi_device.h"
#include "mpi_test.h"
#include "mpi_test_acodec.h"

namespace {

// Sends requests to a fake audio codec node through the device wrappers and compares their results
// with the log and state the fake keeps. SetUp resets the fake before each test, so log sizes and
// reset counts start afresh. open_node() stores the descriptor in fd_, TearDown closes it and then
// requires that none is left open. send() folds a request into one number that the tests compare
// with errno values.
class Acodec : public ::testing::Test {
protected:
    void SetUp() override { mpi_test::acodec_reset(); }
    void TearDown() override {
        if (fd_ >= 0) mpi_dev_close(fd_);
        EXPECT_EQ(mpi_test::acodec_open_descriptors(), 0);
    }
    // fd_ remembers one descriptor, so a second successful open within a test would lose the first
    // and fail the count in TearDown.
    int open_node() {
        fd_ = mpi_dev_open(ACODEC_DEV_NAME, O_RDWR);
        return fd_;
    }
    // The request's result: 0, or the errno it failed with.
    static int send(int fd, unsigned long request, uint32_t* arg) {
        // errno is read only after a failure, because a successful call need not clear it.
        return mpi_dev_ioctl(fd, request, arg) == 0 ? 0 : errno;
    }
    int fd_ = -1;
};

TEST_F(Acodec, ConfigurationSequenceIsLoggedAndKept) {
    const int fd = open_node();
    ASSERT_GE(fd, 0);
    uint32_t rate = ACODEC_FS_44100, input = ACODEC_INPUT_IN0;
    EXPECT_EQ(send(fd, ACODEC_RESET, nullptr), 0);
    EXPECT_EQ(send(fd, ACODEC_SET_SAMPLE_RATE, &rate), 0);
    EXPECT_EQ(send(fd, ACODEC_SELECT_INPUT, &input), 0);

    const auto log = mpi_test::acodec_log();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].code, 0x4100u);
    // The code packs direction, size, type and number: 0xC is read and write, 0x004 the four-byte
    // argument, 0x41 the letter A and 0x05 the number. The reset above carries no argument, so
    // only type and number remain.
    EXPECT_EQ(log[1].code, 0xC0044105u);
    EXPECT_EQ(log[1].value, 26);
    EXPECT_EQ(log[2].code, 0xC0044106u);
    EXPECT_EQ(log[2].value, 0);
    const auto state = mpi_test::acodec_state();
    EXPECT_EQ(state.resets, 1);
    EXPECT_EQ(state.rate_code, 26);
    EXPECT_EQ(state.input, 0);
}

TEST_F(Acodec, RateCodeZeroIsTakenAndKeepsTheRate) {
    const int fd = open_node();
    uint32_t rate = ACODEC_FS_16000, zero = 0;
    ASSERT_EQ(send(fd, ACODEC_SET_SAMPLE_RATE, &rate), 0);
    // Zero lies outside the codes 24 to 27, yet it succeeds and leaves the 25 set before. A plain
    // range check would refuse it.
    EXPECT_EQ(send(fd, ACODEC_SET_SAMPLE_RATE, &zero), 0);
    EXPECT_EQ(mpi_test::acodec_state().rate_code, 25);
}

TEST_F(Acodec, BadRequestsAreRefusedAndLogged) {
    const int fd = open_node();
    uint32_t value = 0;
    struct Case {
        unsigned long request;
        uint32_t value;
        bool null_arg;
        int error;
    };
    // The order matters: log entry i is compared with row i below. 23 and 28 sit just outside the
    // accepted codes, and the last four rows each differ from a known request in one part of its
    // code.
    const Case cases[] = {
        {ACODEC_SET_SAMPLE_RATE, 23, false, EINVAL},  // below the codes
        {ACODEC_SET_SAMPLE_RATE, 28, false, EINVAL},  // above the codes
        {ACODEC_SET_SAMPLE_RATE, 26, true, EFAULT},
        {ACODEC_SELECT_INPUT, 3, false, EINVAL},
        {_IOWR('A', 0x07, uint32_t), 0, false, ENOTTY},  // unknown number
        {_IOW('A', 0x05, uint32_t), 26, false, ENOTTY},  // wrong direction
        {_IOWR('B', 0x05, uint32_t), 26, false, ENOTTY}, // wrong type
        {_IOWR('A', 0x05, uint64_t), 26, false, ENOTTY}, // wrong size
    };
    for (const Case& c : cases) {
        // The rows are const while the request takes a writable pointer, so the value goes through
        // a local.
        value = c.value;
        EXPECT_EQ(send(fd, c.request, c.null_arg ? nullptr : &value), c.error) << std::hex << c.request;
    }
    const auto log = mpi_test::acodec_log();
    ASSERT_EQ(log.size(), std::size(cases));
    for (size_t i = 0; i < log.size(); ++i) EXPECT_EQ(log[i].error, cases[i].error) << i;
    // -1 means never set since the reset, so even a refused request that stored its value would
    // show.
    EXPECT_EQ(mpi_test::acodec_state().rate_code, -1) << "no refused request changes the codec";
    EXPECT_EQ(mpi_test::acodec_state().input, -1);
}

TEST_F(Acodec, InjectedFaultHitsTheNthRequestOnly) {
    const int fd = open_node();
    uint32_t rate = ACODEC_FS_8000;
    // Number 5 is the sample rate request, and 2 picks the second one from here on. The rate
    // therefore goes to 24, stays there through the failure, and reaches 27 when the same request
    // is repeated.
    mpi_test::acodec_fail(0x05, 2, EIO);
    EXPECT_EQ(send(fd, ACODEC_SET_SAMPLE_RATE, &rate), 0);
    rate = ACODEC_FS_96000;
    EXPECT_EQ(send(fd, ACODEC_SET_SAMPLE_RATE, &rate), EIO);
    EXPECT_EQ(mpi_test::acodec_state().rate_code, 24) << "a failed request changes nothing";
    EXPECT_EQ(send(fd, ACODEC_SET_SAMPLE_RATE, &rate), 0);
    EXPECT_EQ(mpi_test::acodec_state().rate_code, 27);
}

TEST_F(Acodec, RequestFaultsAreInTheCallFaultList) {
    const int fd = open_node();
    uint32_t rate = ACODEC_FS_8000;
    mpi_test::acodec_fail(0x05, 1, EIO);
    mpi_test::clear_faults();
    EXPECT_EQ(send(fd, ACODEC_SET_SAMPLE_RATE, &rate), 0) << "cleared with every other fault";
    // This fault is named by call, path and request number, and it holds from the first match
    // onward, so both requests below fail, unlike the single hit of acodec_fail().
    mpi_test::fail_call_from("ioctl /dev/acodec 5", 1, EBUSY);
    EXPECT_EQ(send(fd, ACODEC_SET_SAMPLE_RATE, &rate), EBUSY);
    EXPECT_EQ(send(fd, ACODEC_SET_SAMPLE_RATE, &rate), EBUSY);
    EXPECT_EQ(mpi_test::acodec_log().back().error, EBUSY) << "the driver logs the refused request";
}

TEST_F(Acodec, MissingNodeCannotBeOpened) {
    mpi_test::acodec_set_present(false);
    // Cleared so that ENOENT can only come from the open below.
    errno = 0;
    EXPECT_LT(open_node(), 0);
    EXPECT_EQ(errno, ENOENT);
    mpi_test::acodec_set_present(true);
    EXPECT_GE(open_node(), 0);
}

}  // namespace
