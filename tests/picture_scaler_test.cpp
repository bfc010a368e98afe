// Picture scaling in the host model: our own scaler for the sizes the output
// windows use, against libswscale's fast bilinear scaling that it replaced.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "mpi_test_scaler.h"

extern "C" {
#include <libswscale/swscale.h>
}

namespace {

using mpi_test::Image;
using mpi_test::ImageView;
using mpi_test::Picture;
using mpi_test::PictureRef;

struct Sizes {
    uint32_t src_w, src_h, dst_w, dst_h;
};

std::string name(const Sizes& s) {
    return std::to_string(s.src_w) + "x" + std::to_string(s.src_h) + "_to_" + std::to_string(s.dst_w) + "x" +
           std::to_string(s.dst_h);
}

// Every source size the decoders and the local input give, into every window
// size of the layouts (9+1 small and big, 2x2), and odd sizes besides.
const Sizes kWindowSizes[] = {
    {1920, 1080, 384, 216}, {1920, 1080, 960, 540}, {1920, 1080, 1536, 864}, {1280, 720, 384, 216},
    {1280, 720, 960, 540},  {1280, 720, 1536, 864}, {1280, 720, 1920, 1080}, {960, 540, 192, 108},
};
const Sizes kOddSizes[] = {{1918, 1078, 382, 214}, {101, 61, 37, 23}, {64, 48, 10, 8}, {17, 9, 40, 30}};

template <class Fill>
PictureRef picture(uint32_t w, uint32_t h, Fill fill) {
    return mpi_test::make_picture(w, h, [&](ImageView& v) {
        for (int p = 0; p < 3; ++p) {
            const uint32_t pw = p ? v.chroma_width() : v.width, ph = p ? v.chroma_height() : v.height;
            for (uint32_t y = 0; y < ph; ++y)
                for (uint32_t x = 0; x < pw; ++x) v.plane[p][size_t(y) * v.stride[p] + x] = fill(p, x, y);
        }
    });
}

PictureRef noise(uint32_t w, uint32_t h, uint32_t seed) {
    std::mt19937 rng(seed);
    return picture(w, h, [&](int, uint32_t, uint32_t) { return uint8_t(rng()); });
}

// Frame `f` of a moving scene with detail in every direction and at every
// scale: a zone plate (rings growing finer outwards) drifting by a fraction
// of a pixel each frame, over fine stripes and a few hard-edged blocks.
PictureRef moving_scene(uint32_t w, uint32_t h, int f) {
    const double cx = w * 0.4 + f * 2.7, cy = h * 0.55 + f * 1.3, k = 3.1 / std::max(w, h);
    return picture(w, h, [&](int p, uint32_t x, uint32_t y) {
        const double sx = p ? 2.0 * x : x, sy = p ? 2.0 * y : y;
        const double r2 = (sx - cx) * (sx - cx) + (sy - cy) * (sy - cy);
        double v = 128 + 80 * std::cos(k * r2);
        if (p == 0 && (int(sx + f * 1.7) / 24 + int(sy) / 24) % 5 == 0) v = 235;
        if (p) v = 128 + 40 * std::sin(sx * 0.05 + p + f * 0.3) * std::cos(sy * 0.07);
        return uint8_t(std::clamp(v, 16.0, 240.0));
    });
}

Image draw(mpi_test::Scaler& scaler, const Picture& src, uint32_t w, uint32_t h) {
    Image out(w, h);
    scaler.scale(src, out.view());
    return out;
}

Image with_swscale(const Picture& src, uint32_t w, uint32_t h, int flags) {
    Image out(w, h);
    SwsContext* c = sws_getContext(int(src.width), int(src.height), AV_PIX_FMT_YUV420P, int(w), int(h),
                                   AV_PIX_FMT_YUV420P, flags, nullptr, nullptr, nullptr);
    const int in_stride[3] = {int(src.stride[0]), int(src.stride[1]), int(src.stride[2])};
    const ImageView& v = out.view();
    const int out_stride[3] = {int(v.stride[0]), int(v.stride[1]), int(v.stride[2])};
    sws_scale(c, src.plane, in_stride, 0, int(src.height), v.plane, out_stride);
    sws_freeContext(c);
    return out;
}

template <class Visit>
void each_pixel(const ImageView& v, Visit visit) {
    for (int p = 0; p < 3; ++p) {
        const uint32_t pw = p ? v.chroma_width() : v.width, ph = p ? v.chroma_height() : v.height;
        for (uint32_t y = 0; y < ph; ++y)
            for (uint32_t x = 0; x < pw; ++x) visit(p, x, y, v.plane[p][size_t(y) * v.stride[p] + x]);
    }
}

double psnr(const ImageView& a, const ImageView& b) {
    double squares = 0;
    size_t n = 0;
    each_pixel(a, [&](int p, uint32_t x, uint32_t y, uint8_t va) {
        const double d = double(va) - b.plane[p][size_t(y) * b.stride[p] + x];
        squares += d * d;
        ++n;
    });
    return squares == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / (squares / double(n)));
}

size_t differing(const ImageView& a, const ImageView& b) {
    size_t n = 0;
    each_pixel(a, [&](int p, uint32_t x, uint32_t y, uint8_t va) { n += va != b.plane[p][size_t(y) * b.stride[p] + x]; });
    return n;
}

class WindowSizes : public testing::TestWithParam<Sizes> {};

// Moving detail scaled down aliases into false patterns that crawl; the
// reference is a careful (Lanczos) downscale. Ours must come at least as
// close to it as the fast bilinear scaling it replaced, frame after frame.
TEST_P(WindowSizes, MovingDetailAliasesNoMoreThanFastBilinearScaling) {
    const Sizes s = GetParam();
    mpi_test::Scaler ours;
    double ours_db = 0, fast_db = 0;
    constexpr int kFrames = 4;
    for (int f = 0; f < kFrames; ++f) {
        const PictureRef src = moving_scene(s.src_w, s.src_h, f);
        const Image reference = with_swscale(*src, s.dst_w, s.dst_h, SWS_LANCZOS | SWS_ACCURATE_RND);
        ours_db += psnr(draw(ours, *src, s.dst_w, s.dst_h).view(), reference.view()) / kFrames;
        fast_db += psnr(with_swscale(*src, s.dst_w, s.dst_h, SWS_FAST_BILINEAR).view(), reference.view()) / kFrames;
    }
    EXPECT_GE(ours_db, fast_db) << "PSNR against the reference, dB";
}

class AnySizes : public testing::TestWithParam<Sizes> {};

// The SIMD forms, each instruction set the processor runs, are only a faster
// way to the same bytes.
TEST_P(AnySizes, SimdAndPortableFormsGiveTheSameBytes) {
    if (!mpi_test::resample_simd_available()) GTEST_SKIP() << "no SSSE3 here";
    const Sizes s = GetParam();
    const PictureRef src = noise(s.src_w, s.src_h, s.dst_w);
    mpi_test::Resampler portable(mpi_test::Simd::none);
    Image b(s.dst_w, s.dst_h);
    ASSERT_TRUE(portable.scale(*src, b.view()));
    for (const mpi_test::Simd level : {mpi_test::Simd::ssse3, mpi_test::Simd::avx2}) {
        if (level > mpi_test::resample_simd()) continue;
        mpi_test::Resampler simd(level);
        Image a(s.dst_w, s.dst_h);
        ASSERT_TRUE(simd.scale(*src, a.view()));
        EXPECT_EQ(differing(a.view(), b.view()), 0u) << "SIMD level " << int(level);
    }
}

const auto kName = [](const testing::TestParamInfo<Sizes>& i) { return name(i.param); };
INSTANTIATE_TEST_SUITE_P(Layouts, WindowSizes, testing::ValuesIn(kWindowSizes), kName);
INSTANTIATE_TEST_SUITE_P(Layouts, AnySizes, testing::ValuesIn(kWindowSizes), kName);
INSTANTIATE_TEST_SUITE_P(Odd, AnySizes, testing::ValuesIn(kOddSizes), kName);

// Rows blended with any number of taps: the SIMD form gives the portable one's
// bytes at each instruction set, also over widths that leave a part of
// sixteen or thirty-two pixels at the end.
TEST(PictureScaler, BlendedRowsAreTheSameInBothForms) {
    if (!mpi_test::resample_simd_available()) GTEST_SKIP() << "no SSSE3 here";
    std::mt19937 rng(7);
    for (uint32_t taps = 1; taps <= mpi_test::kMaxTaps; ++taps) {
        for (const uint32_t width : {5u, 16u, 100u, 1920u, 1930u}) {
            std::vector<std::vector<uint8_t>> rows(taps, std::vector<uint8_t>(width));
            std::vector<const uint8_t*> pointers;
            for (auto& r : rows) {
                for (uint8_t& b : r) b = uint8_t(rng());
                pointers.push_back(r.data());
            }
            // Weights adding up to one, a zero among them now and then.
            std::vector<int16_t> weights(taps, 0);
            int left = mpi_test::kWeightOne;
            for (uint32_t t = 0; t + 1 < taps; ++t) left -= weights[t] = int16_t(rng() % (left / 2 + 1));
            weights[taps - 1] = int16_t(left);
            std::vector<uint8_t> portable(width);
            mpi_test::blend_rows(pointers.data(), weights.data(), taps, width, portable.data(), mpi_test::Simd::none);
            for (const mpi_test::Simd level : {mpi_test::Simd::ssse3, mpi_test::Simd::avx2}) {
                if (level > mpi_test::resample_simd()) continue;
                std::vector<uint8_t> simd(width);
                mpi_test::blend_rows(pointers.data(), weights.data(), taps, width, simd.data(), level);
                EXPECT_EQ(simd, portable) << taps << " taps, " << width << " pixels, SIMD level " << int(level);
            }
        }
    }
}

// A flat colour stays exactly that colour at every size: the weights of each
// output pixel add up to one, and no tap reads outside the picture.
TEST(PictureScaler, FlatColourStaysExact) {
    for (const auto& list : {std::vector<Sizes>(std::begin(kWindowSizes), std::end(kWindowSizes)),
                             std::vector<Sizes>(std::begin(kOddSizes), std::end(kOddSizes))}) {
        for (const Sizes& s : list) {
            SCOPED_TRACE(name(s));
            const PictureRef src = picture(s.src_w, s.src_h, [](int p, uint32_t, uint32_t) { return uint8_t(p ? 90 + p : 201); });
            mpi_test::Scaler scaler;
            const Image out = draw(scaler, *src, s.dst_w, s.dst_h);
            size_t wrong = 0;
            each_pixel(out.view(), [&](int p, uint32_t, uint32_t, uint8_t v) { wrong += v != (p ? 90 + p : 201); });
            EXPECT_EQ(wrong, 0u);
        }
    }
}

// Columns one pixel wide, alternately dark and light, shrunk five times
// along the rows: averaged, they become an even grey; sampled, they would
// turn into a pattern of whichever columns were picked.
TEST(PictureScaler, FineColumnsShrunkAlongTheRowsAverageOut) {
    const PictureRef src = picture(1920, 1080, [](int p, uint32_t x, uint32_t) { return uint8_t(p ? 128 : x % 2 ? 216 : 16); });
    mpi_test::Scaler scaler;
    const Image out = draw(scaler, *src, 384, 216);
    int lo = 255, hi = 0;
    each_pixel(out.view(), [&](int p, uint32_t, uint32_t, uint8_t v) {
        if (p) return;
        lo = std::min<int>(lo, v);
        hi = std::max<int>(hi, v);
    });
    EXPECT_GE(lo, 116 - 21);  // five columns: two or three light ones of five
    EXPECT_LE(hi, 116 + 21);
}

// An edge stays where it was, relative to the picture: each output pixel is
// centred on its own place in the source.
TEST(PictureScaler, EdgesKeepTheirPlace) {
    for (const Sizes& s : kWindowSizes) {
        SCOPED_TRACE(name(s));
        // Dark left of 3/8 of the width and above 5/8 of the height.
        const PictureRef src = picture(s.src_w, s.src_h, [&](int p, uint32_t x, uint32_t y) {
            const uint32_t sx = p ? 2 * x : x, sy = p ? 2 * y : y;
            return uint8_t(p ? 128 : (sx * 8 < s.src_w * 3 || sy * 8 < s.src_h * 5) ? 20 : 220);
        });
        mpi_test::Scaler scaler;
        const Image out = draw(scaler, *src, s.dst_w, s.dst_h);
        const ImageView& v = out.view();
        const uint32_t ex = s.dst_w * 3 / 8, ey = s.dst_h * 5 / 8, y = v.height - 1, x = v.width - 1;
        EXPECT_LT(v.plane[0][size_t(y) * v.stride[0] + ex - 2], 120) << "left of the vertical edge";
        EXPECT_GT(v.plane[0][size_t(y) * v.stride[0] + ex + 1], 120) << "right of the vertical edge";
        EXPECT_LT(v.plane[0][size_t(ey - 2) * v.stride[0] + x], 120) << "above the horizontal edge";
        EXPECT_GT(v.plane[0][size_t(ey + 1) * v.stride[0] + x], 120) << "below the horizontal edge";
    }
}

// Sizes too far apart for our filters go to libswscale, and are drawn all the same.
TEST(PictureScaler, SizesBeyondOurFiltersAreStillScaled) {
    const PictureRef src = picture(1920, 1080, [](int p, uint32_t, uint32_t) { return uint8_t(p ? 100 : 180); });
    mpi_test::Resampler own;
    Image out(40, 24);
    EXPECT_FALSE(own.scale(*src, out.view())) << "48:1 needs more taps than ours have";
    mpi_test::Scaler scaler;
    const Image drawn = draw(scaler, *src, 40, 24);
    size_t wrong = 0;
    each_pixel(drawn.view(), [&](int p, uint32_t, uint32_t, uint8_t v) { wrong += std::abs(v - (p ? 100 : 180)) > 1; });
    EXPECT_EQ(wrong, 0u);
}

}  // namespace
