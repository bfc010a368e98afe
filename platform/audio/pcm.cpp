/*
 * Holds the sample handling that audio units share: checking device attributes, turning frame
 * records with one plane per channel into interleaved samples and back, recutting sound into
 * frames of a fixed size, and changing between mono and stereo. ReadySignal keeps an eventfd whose
 * count follows the posted items, so that a waiter can poll it. Rechunker and ReadySignal take no
 * lock; their owner must keep calls from overlapping.
 */
#include "audio/pcm.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace mpi::audio {

bool valid_rate(uint32_t rate) {
    static constexpr uint32_t kRates[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000, 64000, 96000};
    return std::find(std::begin(kRates), std::end(kRates), rate) != std::end(kRates);
}

// Illegal values are looked for first, so a bit width that is in range but not 16 is reported as
// not supported only when all the rest is legal.
AttrVerdict check_aio_attr(const AIO_ATTR_S& a) {
    if (!valid_rate(a.enSamplerate) || a.enBitwidth < 0 || a.enBitwidth >= AUDIO_BIT_WIDTH_BUTT ||
        a.enWorkmode < 0 || a.enWorkmode >= AIO_MODE_BUTT || a.enSoundmode < 0 ||
        a.enSoundmode >= AUDIO_SOUND_MODE_BUTT || a.enI2sType < 0 || a.enI2sType >= AIO_I2STYPE_BUTT ||
        a.u32EXFlag > 1 || a.u32ClkSel > 1)
        return AttrVerdict::kIllegal;
    if (a.u32FrmNum < 2 || a.u32FrmNum > MAX_AUDIO_FRAME_NUM || a.u32PtNumPerFrm < MIN_AUDIO_POINT_NUM ||
        a.u32PtNumPerFrm > MAX_AUDIO_POINT_NUM)
        return AttrVerdict::kIllegal;
    const uint32_t n = a.u32ChnCnt;
    if (n != 1 && n != 2 && n != 4 && n != 8 && n != 16) return AttrVerdict::kIllegal;
    if (a.enSoundmode == AUDIO_SOUND_MODE_STEREO && n < 2) return AttrVerdict::kIllegal;
    if (a.enBitwidth != AUDIO_BIT_WIDTH_16) return AttrVerdict::kNotSupported;
    return AttrVerdict::kOk;
}

// u32Len is the byte length of one channel: 640 means 320 points, which makes 640 samples in
// stereo. For one channel only the first plane is read, whatever the record's sound mode.
std::optional<core::AudioFrame> frame_from_record(const AUDIO_FRAME_S& r, uint32_t channels) {
    if (r.enBitwidth != AUDIO_BIT_WIDTH_16 || r.u32Len == 0 || r.u32Len % 2 != 0 ||
        r.u32Len / 2 > MAX_AUDIO_POINT_NUM || r.u64VirAddr[0] == nullptr)
        return std::nullopt;
    if (channels == 2 && (r.enSoundmode != AUDIO_SOUND_MODE_STEREO || r.u64VirAddr[1] == nullptr))
        return std::nullopt;
    core::AudioFrame f;
    f.channels = channels;
    f.pts = r.u64TimeStamp;
    const size_t points = r.u32Len / 2;
    f.samples.resize(points * channels);
    for (size_t i = 0; i < points; ++i) {
        for (uint32_t c = 0; c < channels; ++c) {
            int16_t s;
            // Copied bytewise, as the caller's plane need not be aligned for 16-bit access.
            std::memcpy(&s, r.u64VirAddr[c] + 2 * i, 2);
            f.samples[i * channels + c] = s;
        }
    }
    return f;
}

// The record points into the planes held beside it, so it is valid only while the HeldFrame lives
// and its vectors are not resized. The physical addresses are simply the virtual ones.
std::shared_ptr<HeldFrame> make_held_frame(const core::AudioFrame& f, uint32_t seq) {
    auto h = std::make_shared<HeldFrame>();
    const size_t points = f.points();
    h->left.resize(points);
    if (f.channels == 2) h->right.resize(points);
    for (size_t i = 0; i < points; ++i) {
        h->left[i] = f.samples[i * f.channels];
        if (f.channels == 2) h->right[i] = f.samples[i * 2 + 1];
    }
    AUDIO_FRAME_S& r = h->record;
    r.enBitwidth = AUDIO_BIT_WIDTH_16;
    r.enSoundmode = f.channels == 2 ? AUDIO_SOUND_MODE_STEREO : AUDIO_SOUND_MODE_MONO;
    r.u64VirAddr[0] = reinterpret_cast<HI_U8*>(h->left.data());
    r.u64VirAddr[1] = f.channels == 2 ? reinterpret_cast<HI_U8*>(h->right.data()) : nullptr;
    r.u64PhyAddr[0] = reinterpret_cast<uintptr_t>(r.u64VirAddr[0]);
    r.u64PhyAddr[1] = reinterpret_cast<uintptr_t>(r.u64VirAddr[1]);
    r.u64TimeStamp = f.pts;
    r.u32Seq = seq;
    r.u32Len = static_cast<HI_U32>(points * 2);
    return h;
}

void Rechunker::push(const int16_t* samples, size_t count) { buffer_.insert(buffer_.end(), samples, samples + count); }

// Gives one chunk per call, so callers repeat it until it returns nothing. With 320 stereo points
// a chunk is 640 samples; of 1000 pushed, 360 stay for the next push.
std::optional<std::vector<int16_t>> Rechunker::pop() {
    const size_t n = size_t(points_) * channels_;
    if (buffer_.size() < n) return std::nullopt;
    std::vector<int16_t> out(buffer_.begin(), buffer_.begin() + n);
    buffer_.erase(buffer_.begin(), buffer_.begin() + n);
    return out;
}

ReadySignal::~ReadySignal() {
    if (fd_ >= 0) close(fd_);
}

int ReadySignal::fd() {
    // Made on first use, by post() as well, so posts made before anyone asks for the descriptor
    // still count. In semaphore mode each read takes off one, matching one take() to one post(),
    // and a read at zero returns instead of blocking.
    if (fd_ < 0) fd_ = eventfd(0, EFD_SEMAPHORE | EFD_NONBLOCK | EFD_CLOEXEC);
    return fd_;
}

void ReadySignal::post() {
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t n = write(fd(), &one, sizeof one);
}

void ReadySignal::take() {
    if (fd_ < 0) return;
    uint64_t v;
    [[maybe_unused]] ssize_t n = read(fd_, &v, sizeof v);
}

void ReadySignal::clear() {
    if (fd_ < 0) return;
    uint64_t v;
    // Each read removes a single post, so three posts need three reads, and the fourth fails and
    // ends the loop.
    while (read(fd_, &v, sizeof v) > 0) {
    }
}

// Stereo to mono keeps the left sample without mixing, so 1, 2, 3, 4 becomes 1, 3; mono to stereo
// doubles each sample. Other pairs of counts pass through unchanged.
std::vector<int16_t> convert_channels(const std::vector<int16_t>& s, uint32_t from, uint32_t to) {
    if (from == to) return s;
    std::vector<int16_t> out;
    if (from == 2 && to == 1) {
        out.reserve(s.size() / 2);
        for (size_t i = 0; i + 1 < s.size(); i += 2) out.push_back(s[i]);
    } else if (from == 1 && to == 2) {
        out.reserve(s.size() * 2);
        for (int16_t v : s) {
            out.push_back(v);
            out.push_back(v);
        }
    } else {
        out = s;
    }
    return out;
}

}  // namespace mpi::audio
