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
    std::vector<uint8_t> y;
};

// The first frame's brightness plane, or nothing if the clip does not decode.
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
                Luma l{frame->width, frame->height, {}};
                for (int y = 0; y < l.height; ++y)
                    l.y.insert(l.y.end(), frame->data[0] + static_cast<ptrdiff_t>(y) * frame->linesize[0],
                               frame->data[0] + static_cast<ptrdiff_t>(y) * frame->linesize[0] + l.width);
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

}  // namespace
