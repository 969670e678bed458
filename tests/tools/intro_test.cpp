// The level intros, decoded as the game gets them: what they tell the player must be there to read.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixfmt.h>
}

#include "font.h"
#include "image.h"
#include "levelfiles.h"
#include "mediacheck.h"
#include "video.h"

namespace {

namespace fs = std::filesystem;
using namespace mediacheck;
const fs::path kMedia = ABISALIA_MEDIA_DIR;

struct Luma {
    int width = 0, height = 0;
    std::vector<uint8_t> y, u, v;  // u and v at half the width and height
};

// The first frame's planes, or nothing if the clip does not decode.
std::optional<Luma> FirstFrame(const fs::path& path) {
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) != 0) return std::nullopt;
    std::optional<Luma> result;
    AVCodecContext* ctx = nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    const int stream = avformat_find_stream_info(format, nullptr) >= 0
                           ? av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0)
                           : -1;
    const AVCodec* codec = stream >= 0 ? avcodec_find_decoder(format->streams[stream]->codecpar->codec_id) : nullptr;
    if (codec && (ctx = avcodec_alloc_context3(codec)) &&
        avcodec_parameters_to_context(ctx, format->streams[stream]->codecpar) >= 0 &&
        avcodec_open2(ctx, codec, nullptr) == 0) {
        bool flushed = false;
        while (!result) {
            int got = avcodec_receive_frame(ctx, frame);
            if (got == 0) {
                if (frame->format != AV_PIX_FMT_YUV420P) break;
                Luma l{frame->width, frame->height, {}, {}, {}};
                for (int y = 0; y < l.height; ++y)
                    l.y.insert(l.y.end(), frame->data[0] + static_cast<ptrdiff_t>(y) * frame->linesize[0],
                               frame->data[0] + static_cast<ptrdiff_t>(y) * frame->linesize[0] + l.width);
                for (int y = 0; y < (l.height + 1) / 2; ++y)
                    for (int plane : {1, 2}) {
                        const uint8_t* row = frame->data[plane] + static_cast<ptrdiff_t>(y) * frame->linesize[plane];
                        (plane == 1 ? l.u : l.v).insert((plane == 1 ? l.u : l.v).end(), row, row + (l.width + 1) / 2);
                    }
                result = std::move(l);
            } else if (got == AVERROR(EAGAIN) && !flushed) {
                if (av_read_frame(format, packet) >= 0) {
                    if (packet->stream_index == stream) avcodec_send_packet(ctx, packet);
                    av_packet_unref(packet);
                } else {
                    avcodec_send_packet(ctx, nullptr);
                    flushed = true;
                }
            } else {
                break;
            }
        }
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&ctx);
    avformat_close_input(&format);
    return result;
}

// A new player read the fire key as a caption and never fired: every intro names the fire keys in
// a line of their own, from its first frame. The line's letters are drawn where the generator puts
// them; in the decoded frame they must stand out bright from the dark band between them.
TEST(IntroVideos, NameTheFireKeysFromTheFirstFrame) {
    using namespace mediagen;
    const std::string_view line = kIntroFireLine;
    ASSERT_NE(line.find('Z'), std::string_view::npos);
    ASSERT_NE(line.find("CLIC"), std::string_view::npos);
    const int scale = kIntroFireLineScale, x0 = (kVideoWidth - TextWidth(line, scale)) / 2, y0 = kIntroFireLineY;
    ASSERT_GE(x0, 0);
    Image mask(kVideoWidth, kVideoHeight);
    DrawText(mask, line, x0, y0, scale, {1, 1, 1});

    const auto levels = ReadAllLevels(kMedia);
    ASSERT_FALSE(levels.empty());
    for (const Level& level : levels) {
        SCOPED_TRACE(level.intro);
        const auto path = Resolve(kMedia, level.intro);
        ASSERT_TRUE(path);
        const auto luma = FirstFrame(*path);
        ASSERT_TRUE(luma);
        ASSERT_EQ(luma->width, kVideoWidth);
        ASSERT_EQ(luma->height, kVideoHeight);
        double ink = 0, gap = 0;
        int inkCount = 0, gapCount = 0;
        for (int y = y0; y < y0 + 7 * scale; ++y)
            for (int x = x0; x < x0 + TextWidth(line, scale); ++x) {
                const double v = luma->y[static_cast<size_t>(y) * kVideoWidth + x];
                if (mask.Pixel(x, y)[0] != 0) {
                    ink += v;
                    ++inkCount;
                } else {
                    gap += v;
                    ++gapCount;
                }
            }
        ASSERT_GT(inkCount, 0);
        ASSERT_GT(gapCount, 0);
        EXPECT_GT(ink / inkCount - gap / gapCount, 100) << "the fire keys' line does not show";
    }
}

// Level 2's goal is the grouper: its intro shows him large from the first frame, his brown back
// (0.35, 0.25, 0.16 as the generator paints it) above the blotches, where the blue water would be.
TEST(IntroVideos, LevelTwoShowsTheGrouper) {
    const auto levels = ReadAllLevels(kMedia);
    ASSERT_GE(levels.size(), 2u);
    const auto path = Resolve(kMedia, levels[1].intro);
    ASSERT_TRUE(path);
    const auto frame = FirstFrame(*path);
    ASSERT_TRUE(frame);
    ASSERT_EQ(frame->width, mediagen::kVideoWidth);
    // The back's expected colour in studio-range BT.601, as the encoder converts it.
    const double r = 0.35, g = 0.25, b = 0.16;
    const double expected[3] = {16 + 65.481 * r + 128.553 * g + 24.966 * b, 128 - 37.797 * r - 74.203 * g + 112 * b,
                                128 + 112 * r - 93.786 * g - 18.214 * b};
    double sum[3] = {};
    int n = 0;
    const int half = (frame->width + 1) / 2;
    for (int y = 140; y < 144; ++y)
        for (int x = 102; x < 122; ++x, ++n) {
            const size_t c = static_cast<size_t>(y / 2) * half + static_cast<size_t>(x / 2);
            sum[0] += frame->y[static_cast<size_t>(y) * frame->width + x];
            sum[1] += frame->u[c];
            sum[2] += frame->v[c];
        }
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(sum[k] / n, expected[k], 10) << "plane " << k;
}

}  // namespace
