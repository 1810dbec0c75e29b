// SPDX-License-Identifier: GPL-2.0-or-later
// Reading a video recording back through FFmpeg's libraries, for the tests:
// every picture's time and a few of its pixels, and the whole sound track.
#pragma once
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include <cmath>
#include <string>
#include <vector>

namespace testsupport {

// Decodes a recording in one pass into plain vectors that a test can check without touching
// FFmpeg. Packets go to the video or sound decoder by stream number, and one lambda drains
// whichever decoder was just fed. The helpers then turn a probed pixel into RGB and a stretch of
// sound into its loudness.
struct Pixel {
    int y, u, v;
};

struct Decoded {
    std::string error;  // empty when the file was read to its end
    std::string video_codec, audio_codec;
    int width = 0, height = 0;
    std::vector<double> frame_times;  // seconds, in display order
    std::vector<Pixel> frame_pixels;  // per picture: the pixel at (probe_x, probe_y)
    std::vector<double> key_times;    // seconds: the video's key frames, where a player can seek to
    int audio_rate = 0;
    std::vector<float> audio;  // the sound, left and right averaged
    double first_frame_time() const { return frame_times.empty() ? 0 : frame_times.front(); }
};

// The 8-bit RGB of a limited-range BT.709 pixel.
inline void to_rgb(const Pixel& p, int rgb[3]) {
    // Limited range puts luma in 16-235 and chroma in 224 steps around 128. So (235, 128, 128)
    // comes out as 255 in all three channels, and luma 16 as 0.
    double y = (p.y - 16) * 255.0 / 219, u = (p.u - 128) * 255.0 / 224, v = (p.v - 128) * 255.0 / 224;
    double c[3] = {y + 1.5748 * v, y - 0.1873 * u - 0.4681 * v, y + 1.8556 * u};
    // Some YUV triples lie outside RGB, so each channel is clamped before it is rounded.
    for (int i = 0; i < 3; ++i) rgb[i] = int(std::lround(std::fmin(255, std::fmax(0, c[i]))));
}

inline float sample_at(const AVFrame* f, int channel, int i) {
    // Planar formats keep one buffer per channel, the others interleave all channels in the first.
    // Sample 3 of channel 1 in stereo is data[1][3] when planar and data[0][7] when interleaved.
    const int planar = av_sample_fmt_is_planar(AVSampleFormat(f->format));
    const int channels = f->ch_layout.nb_channels;
    const uint8_t* base = f->data[planar ? channel : 0];
    const int index = planar ? i : i * channels + channel;
    switch (f->format) {
        case AV_SAMPLE_FMT_FLT:
        case AV_SAMPLE_FMT_FLTP: return reinterpret_cast<const float*>(base)[index];
        case AV_SAMPLE_FMT_S16:
        case AV_SAMPLE_FMT_S16P: return reinterpret_cast<const int16_t*>(base)[index] / 32768.f;
        // Sample formats other than float and 16-bit read as silence.
        default: return 0;
    }
}

inline Decoded decode(const std::string& path, int probe_x = 0, int probe_y = 0) {
    Decoded out;
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) {
        out.error = "cannot open " + path;
        return out;
    }
    avformat_find_stream_info(fmt, nullptr);
    struct Stream {
        int index = -1;
        AVCodecContext* ctx = nullptr;
    } video, audio;
    for (Stream* s : {&video, &audio}) {
        const AVMediaType type = s == &video ? AVMEDIA_TYPE_VIDEO : AVMEDIA_TYPE_AUDIO;
        const AVCodec* codec = nullptr;
        s->index = av_find_best_stream(fmt, type, -1, -1, &codec, 0);
        if (s->index < 0 || !codec) continue;
        s->ctx = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(s->ctx, fmt->streams[s->index]->codecpar);
        s->ctx->pkt_timebase = fmt->streams[s->index]->time_base;
        if (avcodec_open2(s->ctx, codec, nullptr) < 0) out.error = "cannot open the decoder";
        (s == &video ? out.video_codec : out.audio_codec) = codec->name;
    }
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    auto take = [&](Stream& s) {
        while (avcodec_receive_frame(s.ctx, frame) >= 0) {
            if (&s == &video) {
                out.width = frame->width, out.height = frame->height;
                out.frame_times.push_back(double(frame->best_effort_timestamp) *
                                          av_q2d(fmt->streams[s.index]->time_base));
                out.frame_pixels.push_back({frame->data[0][probe_y * frame->linesize[0] + probe_x],
                                            frame->data[1][probe_y / 2 * frame->linesize[1] + probe_x / 2],
                                            frame->data[2][probe_y / 2 * frame->linesize[2] + probe_x / 2]});
            } else {
                out.audio_rate = frame->sample_rate;
                const int channels = frame->ch_layout.nb_channels;
                for (int i = 0; i < frame->nb_samples; ++i) {
                    float sum = 0;
                    for (int c = 0; c < channels; ++c) sum += sample_at(frame, c, i);
                    out.audio.push_back(sum / float(channels));
                }
            }
            av_frame_unref(frame);
        }
    };
    while (out.error.empty() && av_read_frame(fmt, pkt) >= 0) {
        if (video.ctx && pkt->stream_index == video.index && (pkt->flags & AV_PKT_FLAG_KEY))
            out.key_times.push_back(double(pkt->pts) * av_q2d(fmt->streams[video.index]->time_base));
        for (Stream* s : {&video, &audio})
            if (s->ctx && pkt->stream_index == s->index) {
                if (int e = avcodec_send_packet(s->ctx, pkt); e < 0)
                    out.error = "a damaged packet: " + std::to_string(e);
                take(*s);
            }
        av_packet_unref(pkt);
    }
    for (Stream* s : {&video, &audio}) {
        if (!s->ctx) continue;
        avcodec_send_packet(s->ctx, nullptr);
        take(*s);
        avcodec_free_context(&s->ctx);
    }
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avformat_close_input(&fmt);
    return out;
}

// Root mean square of sound samples [from, to).
inline double rms(const std::vector<float>& s, size_t from, size_t to) {
    double sum = 0;
    // The end is cut to the samples there are; a range that is then empty gives 0 rather than a
    // division by zero.
    to = std::min(to, s.size());
    for (size_t i = from; i < to; ++i) sum += double(s[i]) * s[i];
    return to > from ? std::sqrt(sum / double(to - from)) : 0;
}

}  // namespace testsupport
