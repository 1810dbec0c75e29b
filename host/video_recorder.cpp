// SPDX-License-Identifier: GPL-2.0-or-later
#include "host/video_recorder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/macros.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <future>
#include <iterator>
#include <system_error>

#include "host/atomic_file.h"
#include "pc/audio.h"
#include "pc/vga.h"
#include "platform/dynamic_library.h"
#include "platform/host_files.h"
#include "platform/process.h"

namespace host {

namespace {

// FFmpeg's libraries are loaded when a video is first asked for, not at the
// start of every run: they and what they pull in are most of the shared
// libraries a program would load, and most of its start-up time.
#define VOR2_AV_FUNCTIONS(X)                      \
    X(avutil, av_audio_fifo_alloc)                \
    X(avutil, av_audio_fifo_free)                 \
    X(avutil, av_audio_fifo_read)                 \
    X(avutil, av_audio_fifo_size)                 \
    X(avutil, av_audio_fifo_write)                \
    X(avutil, av_channel_layout_copy)             \
    X(avutil, av_channel_layout_default)          \
    X(avutil, av_dict_free)                       \
    X(avutil, av_dict_set)                        \
    X(avutil, av_frame_alloc)                     \
    X(avutil, av_frame_free)                      \
    X(avutil, av_frame_get_buffer)                \
    X(avutil, av_frame_make_writable)             \
    X(avutil, av_free)                            \
    X(avutil, av_freep)                           \
    X(avformat, av_interleaved_write_frame)       \
    X(avutil, av_log_set_level)                   \
    X(avutil, av_malloc)                          \
    X(avcodec, av_packet_alloc)                   \
    X(avcodec, av_packet_free)                    \
    X(avcodec, av_packet_rescale_ts)              \
    X(avcodec, av_packet_unref)                   \
    X(avutil, av_samples_alloc_array_and_samples) \
    X(avutil, av_samples_set_silence)             \
    X(avutil, av_strerror)                        \
    X(avformat, av_write_trailer)                 \
    X(avcodec, avcodec_alloc_context3)            \
    X(avcodec, avcodec_find_encoder_by_name)      \
    X(avcodec, avcodec_free_context)              \
    X(avcodec, avcodec_open2)                     \
    X(avcodec, avcodec_parameters_from_context)   \
    X(avcodec, avcodec_receive_packet)            \
    X(avcodec, avcodec_send_frame)                \
    X(avformat, avformat_alloc_output_context2)   \
    X(avformat, avformat_free_context)            \
    X(avformat, avformat_new_stream)              \
    X(avformat, avformat_write_header)            \
    X(avformat, avio_alloc_context)               \
    X(avformat, avio_context_free)                \
    X(avformat, avio_flush)                       \
    X(swresample, swr_alloc_set_opts2)            \
    X(swresample, swr_convert)                    \
    X(swresample, swr_free)                       \
    X(swresample, swr_get_out_samples)            \
    X(swresample, swr_init)

struct Av {
// NOLINTNEXTLINE(bugprone-macro-parentheses): a declaration, which parentheses would break
#define VOR2_AV_FIELD(lib, name) decltype(&::name) name = nullptr;
    VOR2_AV_FUNCTIONS(VOR2_AV_FIELD)
#undef VOR2_AV_FIELD
};

Av g_av;

// The libraries by the major versions these headers describe.
struct AvLibrary {
    const char* name;
    int major;
};
constexpr AvLibrary kAvLibraries[] = {
    {"avutil", LIBAVUTIL_VERSION_MAJOR},
    {"swresample", LIBSWRESAMPLE_VERSION_MAJOR},
    {"avcodec", LIBAVCODEC_VERSION_MAJOR},
    {"avformat", LIBAVFORMAT_VERSION_MAJOR},
};

// Loads the libraries once; false and a message naming what is missing when
// they cannot be loaded.
bool load_av(std::string* error) {
    static const std::string failure = [] {
        void* handles[std::size(kAvLibraries)] = {};
        for (size_t i = 0; i < std::size(kAvLibraries); ++i) {
            const AvLibrary& lib = kAvLibraries[i];
            std::string why;
            handles[i] = platform::load_library(platform::library_file(lib.name, lib.major), false, &why);
            if (!handles[i])
                return "video needs FFmpeg's libraries (" + why + "; Debian's package lib" + lib.name +
                       std::to_string(lib.major) + "), or record to .gif";
        }
        auto handle = [&](const char* lib) {
            for (size_t i = 0; i < std::size(kAvLibraries); ++i)
                if (std::strcmp(kAvLibraries[i].name, lib) == 0) return handles[i];
            return static_cast<void*>(nullptr);
        };
        std::string missing;
#define VOR2_AV_LOAD(lib, name)                                                                     \
    g_av.name = reinterpret_cast<decltype(&::name)>(platform::library_symbol(handle(#lib), #name)); \
    if (!g_av.name && missing.empty()) missing = #name;
        VOR2_AV_FUNCTIONS(VOR2_AV_LOAD)
#undef VOR2_AV_LOAD
        if (!missing.empty()) return "video needs FFmpeg's libraries and the ones installed have no " + missing;
        return std::string();
    }();
    if (!failure.empty() && error) *error = failure;
    return failure.empty();
}

const Av& av() { return g_av; }

constexpr pc::Nanos kSoundEvery = 100 * pc::kMilli;
constexpr int kSoundChunk = 4096;  // stream frames rendered at a time
constexpr int kEncoderNice = 5;    // the encoding threads' niceness above the machine's
// Frames from one key frame to the next: 2 s where the picture changes at
// every sample, so a player seeks to any moment at once. With SVT-AV1 the
// cost of a recording grows as its length with this interval (and with no
// key frame after the first), not with 150 to 2,400 frames, where a 400 s
// recording cost 12 to 19 times a 40 s one (BM_VideoCostAgainstLength).
// FFmpeg 5.1's SVT-AV1 wrapper cannot place key frames by time.
constexpr int kKeyframeEvery = 120;

// What one file type is made of, and the encoders tried for it in turn.
struct Container {
    const char* suffix;
    const char* muxer;
    const char* video_name;
    const char* video_encoders[3];
    const char* audio_name;
    const char* audio_encoders[2];
};
constexpr Container kContainers[] = {
    {".webm", "webm", "AV1 or VP9", {"libsvtav1", "libvpx-vp9", nullptr}, "Opus", {"libopus", "opus"}},
    {".mp4", "mp4", "H.264", {"libx264", nullptr, nullptr}, "AAC", {"aac", nullptr}},
};

const Container* container_for(const std::string& path) {
    for (const Container& c : kContainers) {
        size_t n = std::strlen(c.suffix);
        if (path.size() > n && strcasecmp(path.c_str() + path.size() - n, c.suffix) == 0) return &c;
    }
    return nullptr;
}

template <size_t N>
const AVCodec* find_encoder(const char* const (&names)[N]) {
    for (const char* name : names)
        if (name)
            if (const AVCodec* c = av().avcodec_find_encoder_by_name(name)) return c;
    return nullptr;
}

std::string av_error(int err) {
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av().av_strerror(err, buf, sizeof buf);
    return buf;
}

const char* codec_name(const AVCodec* codec) {
    switch (codec->id) {
        case AV_CODEC_ID_AV1: return "AV1";
        case AV_CODEC_ID_VP9: return "VP9";
        case AV_CODEC_ID_H264: return "H.264";
        default: return codec->name;
    }
}

// Whether this process runs under a limit of its address space or data
// (ulimit -v, -d), where an encoder may not start.
bool memory_limited() { return platform::memory_limit().any; }

// " under an address-space limit of N MB" where there is one.
std::string address_limit() {
    const platform::MemoryLimit limit = platform::memory_limit();
    if (!limit.any) return "";
    return std::string(" under ") + (limit.address_space ? "an address-space" : "a data") + " limit of " +
           std::to_string(limit.bytes >> 20) + " MB";
}

// BT.709 in the limited range that players expect of 8-bit video, in 16-bit
// fixed point.
struct Yuv {
    uint8_t y, u, v;
};
Yuv to_yuv(const uint8_t* p) {
    constexpr double kr = 0.2126, kb = 0.0722, kg = 1 - kr - kb;
    constexpr auto fix = [](double v) { return int32_t(v * 65536 + (v < 0 ? -0.5 : 0.5)); };
    constexpr int32_t yr = fix(219 * kr / 255), yg = fix(219 * kg / 255), yb = fix(219 * kb / 255);
    constexpr double cb = 224 / 255.0 / (2 * (1 - kb)), cr = 224 / 255.0 / (2 * (1 - kr));
    constexpr int32_t ur = fix(-kr * cb), ug = fix(-kg * cb), ub = fix((1 - kb) * cb);
    constexpr int32_t vr = fix((1 - kr) * cr), vg = fix(-kg * cr), vb = fix(-kb * cr);
    const int32_t r = p[0], g = p[1], b = p[2];
    return {uint8_t(16 + ((yr * r + yg * g + yb * b + 32768) >> 16)),
            uint8_t(128 + ((ur * r + ug * g + ub * b + 32768) >> 16)),
            uint8_t(128 + ((vr * r + vg * g + vb * b + 32768) >> 16))};
}

}  // namespace

struct VideoRecorder::Encoder {
    std::unique_ptr<AtomicFile> file;
    AVFormatContext* fmt = nullptr;
    AVCodecContext* vc = nullptr;
    AVCodecContext* ac = nullptr;
    AVStream* vs = nullptr;
    AVStream* as = nullptr;
    AVFrame* vframe = nullptr;
    AVFrame* aframe = nullptr;
    AVPacket* pkt = nullptr;
    SwrContext* swr = nullptr;
    AVAudioFifo* fifo = nullptr;
    int64_t audio_pts = 0;  // encoder samples sent so far
    bool header_written = false;
    bool video_frames_sent = false;  // the video encoder was sent a picture
    bool video_ended = false;        // and the end of its stream
    bool packet_durations = false;   // video packets carry their duration (MP4)
    std::string error;
    std::vector<Yuv> yuv;  // the display converted, one per source pixel

    // Opens the file's muxer and encoders and writes its header: the first
    // video encoder of `c` that starts, with `note` saying so when it is not
    // the first one. `try_apart` tries each video encoder in a child process
    // first (see starts_apart).
    bool start(const std::string& path, const Container& c, int w, int h, bool try_apart, bool verbose,
               std::string* note) {
        packet_durations = std::strcmp(c.muxer, "mp4") == 0;
        int err = av().avformat_alloc_output_context2(&fmt, nullptr, c.muxer, nullptr);
        if (err < 0) return fail(std::string("no ") + c.muxer + " writer", err);
        pkt = av().av_packet_alloc();
        if (!pkt) return fail("out of memory");
        std::string refused;  // the encoders that would not start, and why
        for (const char* name : c.video_encoders) {
            const AVCodec* codec = name ? av().avcodec_find_encoder_by_name(name) : nullptr;
            if (!codec) continue;
            std::string why;
            if (try_apart && !starts_apart(codec, w, h, verbose, &why)) {
            } else if ((vc = open_video_codec(codec, w, h, &err))) {
                break;
            } else {
                why = "cannot start: " + av_error(err);
            }
            refused += (refused.empty() ? "the " : "; the ") + std::string(codec_name(codec)) + " encoder " + why;
        }
        if (!vc)
            return fail(refused.empty() ? "this FFmpeg has no " + std::string(c.video_name) + " encoder"
                                        : refused + address_limit());
        if (!refused.empty() && note)
            *note = refused + address_limit() + "; recording with " + codec_name(vc->codec) + " instead";
        // The file is made once its encoders are known to start.
        file = std::make_unique<AtomicFile>(path);
        if (!file->ok()) return fail(file->error());
        if (!add_video() || !open_audio(find_encoder(c.audio_encoders)) || !open_io()) return false;
        err = av().avformat_write_header(fmt, nullptr);
        if (err < 0) return fail("cannot start the file", err);
        header_written = true;
        return true;
    }

    ~Encoder() {
        if (!av().avformat_free_context) return;  // the libraries were never loaded
        if (fmt) {
            if (fmt->pb) {
                av().av_freep(&fmt->pb->buffer);
                av().avio_context_free(&fmt->pb);
            }
            av().avformat_free_context(fmt);
        }
        if (vc && !video_ended && pkt) end_video();
        av().avcodec_free_context(&vc);
        av().avcodec_free_context(&ac);
        av().av_frame_free(&vframe);
        av().av_frame_free(&aframe);
        av().av_packet_free(&pkt);
        av().swr_free(&swr);
        if (fifo) av().av_audio_fifo_free(fifo);
    }

    // Ends a video stream that was left unended (a file that could not be
    // made, a failed write): the AV1 encoder's clean-up waits for the end of
    // its stream, and its end waits for a picture, so one that was never
    // sent either would hang it for good. What it yields is dropped.
    void end_video() {
        if (!video_frames_sent) {
            AVFrame* f = av().av_frame_alloc();
            if (f) {
                f->format = vc->pix_fmt;
                f->width = vc->width;
                f->height = vc->height;
                if (av().av_frame_get_buffer(f, 0) >= 0) {
                    for (int p = 0; p < 3; ++p)
                        std::memset(f->data[p], p ? 128 : 16,
                                    size_t(f->linesize[p]) * size_t(p ? (vc->height + 1) / 2 : vc->height));
                    f->pts = 0;
                    av().avcodec_send_frame(vc, f);
                }
                av().av_frame_free(&f);
            }
        }
        if (av().avcodec_send_frame(vc, nullptr) >= 0)
            while (av().avcodec_receive_packet(vc, pkt) >= 0) av().av_packet_unref(pkt);
        video_ended = true;
    }

    bool good() const { return error.empty(); }
    bool fail(const std::string& what, int err = 0) {
        if (error.empty()) error = err ? what + ": " + av_error(err) : what;
        return false;
    }

    static int write_cb(void* self, uint8_t* data, int n) {
        auto* e = static_cast<Encoder*>(self);
        errno = 0;
        if (e->file->write(data, size_t(n))) return n;
        return AVERROR(errno ? errno : EIO);  // the system's reason: a full disk is said as such
    }
    static int64_t seek_cb(void* self, int64_t offset, int whence) {
        std::FILE* f = static_cast<Encoder*>(self)->file->file();
        if (whence & AVSEEK_SIZE) {
            const int64_t here = platform::tell_stream(f);
            if (!platform::seek_stream(f, 0, SEEK_END)) return -1;
            const int64_t size = platform::tell_stream(f);
            return platform::seek_stream(f, here, SEEK_SET) ? size : -1;
        }
        if (!platform::seek_stream(f, offset, whence & ~AVSEEK_FORCE)) return AVERROR(errno);
        return platform::tell_stream(f);
    }

    // Video encoder `codec` opened with the settings of a recording, or
    // nullptr and the error in `err`.
    AVCodecContext* open_video_codec(const AVCodec* codec, int w, int h, int* err) const {
        AVCodecContext* ctx = av().avcodec_alloc_context3(codec);
        if (!ctx) {
            *err = AVERROR(ENOMEM);
            return nullptr;
        }
        ctx->width = w;
        ctx->height = h;
        ctx->pix_fmt = AV_PIX_FMT_YUV420P;
        ctx->time_base = AVRational{1, kFramesPerSecond};
        ctx->framerate = AVRational{kFramesPerSecond, 1};
        ctx->gop_size = kKeyframeEvery;
        ctx->thread_count = 1;
        ctx->color_range = AVCOL_RANGE_MPEG;
        ctx->colorspace = AVCOL_SPC_BT709;
        ctx->color_primaries = AVCOL_PRI_BT709;
        ctx->color_trc = AVCOL_TRC_IEC61966_2_1;  // the display's sRGB-like levels
        if (fmt->oformat->flags & AVFMT_GLOBALHEADER) ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        AVDictionary* opts = nullptr;
        // Settings fast enough to keep up with the machine on one core, at a
        // constant quality that keeps the pixel edges of still pictures sharp.
        if (codec->id == AV_CODEC_ID_AV1) {
            av().av_dict_set(&opts, "preset", "13", 0);
            av().av_dict_set(&opts, "crf", "35", 0);
            av().av_dict_set(&opts, "svtav1-params", "lp=1", 0);
        } else if (codec->id == AV_CODEC_ID_VP9) {
            av().av_dict_set(&opts, "deadline", "realtime", 0);
            av().av_dict_set(&opts, "cpu-used", "8", 0);
            av().av_dict_set(&opts, "lag-in-frames", "0", 0);
            av().av_dict_set(&opts, "crf", "28", 0);
            av().av_dict_set(&opts, "b", "0", 0);
        } else {
            av().av_dict_set(&opts, "preset", "veryfast", 0);
            av().av_dict_set(&opts, "crf", "20", 0);
            // No reordered pictures: an MP4 of frames at irregular times then
            // needs no edit list, which players read differently.
            ctx->max_b_frames = 0;
        }
        *err = av().avcodec_open2(ctx, codec, &opts);
        av().av_dict_free(&opts);
        if (*err < 0) av().avcodec_free_context(&ctx);
        return ctx;
    }

    // Whether video encoder `codec` starts, tried in a child process with
    // room left for the rest of the run: an encoder that runs out of address
    // space may crash in its start or hang in its clean-up instead of
    // failing, which must not happen to the run itself. The child's log is
    // watched for the encoder's own error lines, which say at once that it
    // failed; they reach the terminal only when `verbose`.
    bool starts_apart(const AVCodec* codec, int w, int h, bool verbose, std::string* why) const {
        // The pictures queued, the machine, the window's, and the sound
        // recording and shots beside it: a whole opening with VP9, a WAV and
        // a shot needs about 405 MB where VP9 alone starts in about 375 MB;
        // the room keeps 30 MB beyond that.
        constexpr size_t kRoomForTheRun = size_t(176) << 20;
        constexpr int kWaitMs = 10000;
        auto attempt = [&](bool in_child) {
            if (in_child && !verbose) {
                platform::set_environment("SVT_LOG", "1");  // its errors only
                av().av_log_set_level(AV_LOG_ERROR);
            }
            int err = 0;
            AVCodecContext* ctx = open_video_codec(codec, w, h, &err);
            if (ctx && !in_child) av().avcodec_free_context(&ctx);
            return ctx != nullptr;
        };
        // The encoder's own report of its failure: its clean-up may never
        // end, so it is not waited for.
        auto failure_in_log = [](const std::string& text) -> std::string {
            for (const char* mark : {"[error]: ", "[fatal]: "})
                if (size_t at = text.find(mark); at != std::string::npos) {
                    size_t from = at + std::strlen(mark), to = text.find('\n', from);
                    if (to != std::string::npos) return "failed (" + text.substr(from, to - from) + ")";
                }
            return "";
        };
        platform::ApartOutcome out = platform::try_apart(attempt, kRoomForTheRun, kWaitMs, failure_in_log, verbose);
        if (!out.ok) *why = out.why;
        return out.ok;
    }

    bool add_video() {
        vs = av().avformat_new_stream(fmt, nullptr);
        if (!vs || av().avcodec_parameters_from_context(vs->codecpar, vc) < 0) return fail("cannot add the video");
        vs->time_base = vc->time_base;
        vframe = av().av_frame_alloc();
        if (!vframe) return fail("out of memory");
        vframe->format = vc->pix_fmt;
        vframe->width = vc->width;
        vframe->height = vc->height;
        int err = av().av_frame_get_buffer(vframe, 0);
        if (err < 0) return fail("out of memory", err);
        return true;
    }

    bool open_audio(const AVCodec* codec) {
        if (!codec) return fail("no Opus or AAC encoder");
        ac = av().avcodec_alloc_context3(codec);
        if (!ac) return fail("out of memory");
        // The machine's rate where the encoder takes it (AAC), else its own (Opus: 48 kHz).
        int rate = pc::kAudioRate;
        if (const int* r = codec->supported_samplerates) {
            rate = *r;
            for (; *r; ++r)
                if (*r == pc::kAudioRate) rate = *r;
        }
        ac->sample_rate = rate;
        ac->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_FLTP;
        av().av_channel_layout_default(&ac->ch_layout, 2);
        ac->bit_rate = codec->id == AV_CODEC_ID_OPUS ? 128000 : 192000;
        ac->time_base = AVRational{1, rate};
        ac->thread_count = 1;
        ac->compression_level = 5;                               // half of Opus's effort, nothing audible lost
        ac->strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL;  // FFmpeg's own Opus encoder, if it is the one
        if (fmt->oformat->flags & AVFMT_GLOBALHEADER) ac->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        int err = av().avcodec_open2(ac, codec, nullptr);
        if (err < 0) return fail(std::string("cannot start the ") + codec->name + " encoder", err);
        as = av().avformat_new_stream(fmt, nullptr);
        if (!as || av().avcodec_parameters_from_context(as->codecpar, ac) < 0) return fail("cannot add the sound");
        as->time_base = ac->time_base;

        AVChannelLayout stereo;
        av().av_channel_layout_default(&stereo, 2);
        err = av().swr_alloc_set_opts2(&swr, &ac->ch_layout, ac->sample_fmt, ac->sample_rate, &stereo,
                                       AV_SAMPLE_FMT_S16, pc::kAudioRate, 0, nullptr);
        if (err < 0 || (err = av().swr_init(swr)) < 0) return fail("cannot convert the sound", err);
        const int frame = ac->frame_size > 0 ? ac->frame_size : 1024;
        fifo = av().av_audio_fifo_alloc(ac->sample_fmt, 2, frame * 4);
        aframe = av().av_frame_alloc();
        if (!fifo || !aframe) return fail("out of memory");
        aframe->format = ac->sample_fmt;
        aframe->nb_samples = frame;
        aframe->sample_rate = ac->sample_rate;
        if (av().av_channel_layout_copy(&aframe->ch_layout, &ac->ch_layout) < 0 ||
            (err = av().av_frame_get_buffer(aframe, 0)) < 0)
            return fail("out of memory", err);
        return true;
    }

    bool open_io() {
        constexpr int kBuffer = 1 << 16;
        auto* buf = static_cast<uint8_t*>(av().av_malloc(kBuffer));
        if (!buf) return fail("out of memory");
        fmt->pb = av().avio_alloc_context(buf, kBuffer, 1, this, nullptr, write_cb, seek_cb);
        if (!fmt->pb) {
            av().av_free(buf);
            return fail("out of memory");
        }
        fmt->flags |= AVFMT_FLAG_CUSTOM_IO;
        return true;
    }

    // Sends a frame (nullptr: the end) and writes every packet it yields.
    bool send(AVCodecContext* ctx, AVStream* st, AVFrame* frame) {
        if (!good()) return false;
        int err = av().avcodec_send_frame(ctx, frame);
        if (err < 0) return fail("cannot encode", err);
        if (ctx == vc) (frame ? video_frames_sent : video_ended) = true;
        while ((err = av().avcodec_receive_packet(ctx, pkt)) >= 0) {
            // MP4 ends a track with its last packet's duration: without one
            // the last picture would last no time and players drop it.
            if (ctx == vc && pkt->duration == 0 && packet_durations) pkt->duration = 1;
            av().av_packet_rescale_ts(pkt, ctx->time_base, st->time_base);
            pkt->stream_index = st->index;
            err = av().av_interleaved_write_frame(fmt, pkt);
            if (err < 0) return fail("cannot write", err);
        }
        if (err != AVERROR(EAGAIN) && err != AVERROR_EOF) return fail("cannot encode", err);
        return true;
    }

    // The display (kWidth x kHeight RGB) as the picture of sample k, scaled.
    bool put_picture(const uint8_t* rgb, int64_t k) {
        if (!good()) return false;
        int err = av().av_frame_make_writable(vframe);
        if (err < 0) return fail("out of memory", err);
        convert(rgb);
        vframe->pts = k;
        return send(vc, vs, vframe);
    }
    // The last picture again at sample k, so that it lasts until then.
    bool repeat_picture(int64_t k) {
        if (!good()) return false;
        int err = av().av_frame_make_writable(vframe);  // keeps the pixels
        if (err < 0) return fail("out of memory", err);
        vframe->pts = k;
        return send(vc, vs, vframe);
    }

    void convert(const uint8_t* rgb) {
        const int n = kWidth * kHeight;
        yuv.resize(size_t(n));
        // A display shows few colours: each is converted once, into a small
        // table by a hash of its value.
        struct Cached {
            uint32_t rgb = 0xFFFFFFFF;
            Yuv yuv{};
        } cache[64];
        for (int i = 0; i < n; ++i, rgb += 3) {
            uint32_t c = uint32_t(rgb[0]) << 16 | uint32_t(rgb[1]) << 8 | rgb[2];
            Cached& e = cache[(c * 0x9E3779B1u) >> 26];
            if (e.rgb != c) e.rgb = c, e.yuv = to_yuv(rgb);
            yuv[size_t(i)] = e.yuv;
        }
        const int w = vframe->width, h = vframe->height, scale = w / kWidth;
        for (int sy = 0; sy < kHeight; ++sy) {
            uint8_t* row = vframe->data[0] + size_t(sy) * scale * vframe->linesize[0];
            const Yuv* p = &yuv[size_t(sy) * kWidth];
            if (scale == 2) {  // the default: two bytes a pixel
                for (int x = 0; x < kWidth; ++x) row[2 * x] = row[2 * x + 1] = p[x].y;
            } else {
                uint8_t* out = row;
                for (const Yuv* end = p + kWidth; p < end; ++p)
                    for (int i = 0; i < scale; ++i) *out++ = p->y;
            }
            for (int i = 1; i < scale; ++i) std::memcpy(row + size_t(i) * vframe->linesize[0], row, size_t(w));
        }
        for (int cy = 0; cy < h / 2; ++cy) {
            uint8_t* u = vframe->data[1] + size_t(cy) * vframe->linesize[1];
            uint8_t* v = vframe->data[2] + size_t(cy) * vframe->linesize[2];
            const Yuv* r0 = &yuv[size_t(2 * cy / scale) * kWidth];
            if (scale % 2 == 0) {  // each chroma sample lies within one source pixel
                const int per_pixel = scale / 2;
                for (const Yuv *p = r0, *end = r0 + kWidth; p < end; ++p)
                    for (int i = 0; i < per_pixel; ++i) *u++ = p->u, *v++ = p->v;
                continue;
            }
            // Else the mean of the four pixels the sample covers.
            const Yuv* r1 = &yuv[size_t((2 * cy + 1) / scale) * kWidth];
            for (int cx = 0; cx < w / 2; ++cx) {
                int x0 = 2 * cx / scale, x1 = (2 * cx + 1) / scale;
                u[cx] = uint8_t((r0[x0].u + r0[x1].u + r1[x0].u + r1[x1].u + 2) >> 2);
                v[cx] = uint8_t((r0[x0].v + r0[x1].v + r1[x0].v + r1[x1].v + 2) >> 2);
            }
        }
    }

    // Machine sound (16-bit stereo at the machine's rate); nullptr, 0 at the end.
    bool put_sound(const int16_t* s16, int frames) {
        if (!good()) return false;
        int out_max = av().swr_get_out_samples(swr, frames);
        uint8_t** conv = nullptr;
        int err = av().av_samples_alloc_array_and_samples(&conv, nullptr, 2, std::max(out_max, 1), ac->sample_fmt, 0);
        if (err < 0) return fail("out of memory", err);
        const uint8_t* in[1] = {reinterpret_cast<const uint8_t*>(s16)};
        int got = av().swr_convert(swr, conv, out_max, s16 ? in : nullptr, frames);
        if (got > 0 && av().av_audio_fifo_write(fifo, reinterpret_cast<void**>(conv), got) < got) got = AVERROR(ENOMEM);
        av().av_freep(&conv[0]);
        av().av_freep(&conv);
        if (got < 0) return fail("cannot convert the sound", got);
        return drain_fifo(s16 == nullptr);
    }

    // Encodes whole encoder frames from the FIFO; at the end also the rest,
    // padded with silence, and then flushes the encoder.
    bool drain_fifo(bool at_end) {
        const int frame = aframe->nb_samples;
        while (av().av_audio_fifo_size(fifo) >= frame || (at_end && av().av_audio_fifo_size(fifo) > 0)) {
            int err = av().av_frame_make_writable(aframe);
            if (err < 0) return fail("out of memory", err);
            int n = av().av_audio_fifo_read(fifo, reinterpret_cast<void**>(aframe->data), frame);
            if (n < frame) av().av_samples_set_silence(aframe->data, n, frame - n, 2, ac->sample_fmt);
            aframe->pts = audio_pts;
            audio_pts += frame;
            if (!send(ac, as, aframe)) return false;
        }
        return !at_end || send(ac, as, nullptr);
    }

    bool close(std::string* why) {
        if (good() && header_written) {
            send(vc, vs, nullptr);
            if (good()) {
                int err = av().av_write_trailer(fmt);
                if (err < 0) fail("cannot finish the file", err);
            }
            av().avio_flush(fmt->pb);
            if (good() && fmt->pb->error < 0) fail("cannot write", fmt->pb->error);
            if (good() && !file->commit()) fail(file->error());
        }
        *why = error;
        return good();
    }
};

bool VideoRecorder::wants(const std::string& path) { return container_for(path) != nullptr; }

bool VideoRecorder::available(const std::string& path, std::string* error) {
    const Container* c = container_for(path);
    if (!c) {
        *error = "not a .webm or .mp4 file";
        return false;
    }
    if (!load_av(error)) return false;
    if (!find_encoder(c->video_encoders) || !find_encoder(c->audio_encoders)) {
        *error = std::string("this FFmpeg has no ") +
                 (find_encoder(c->video_encoders) ? c->audio_name : c->video_name) + " encoder for " + c->suffix +
                 " files";
        return false;
    }
    return true;
}

VideoRecorder::VideoRecorder(const std::string& path, int scale, bool verbose)
    : path_(path), scale_(std::max(1, scale)), verbose_(verbose) {}

VideoRecorder::~VideoRecorder() {
    if (worker_.joinable()) {
        {
            std::lock_guard lock(mu_);
            jobs_.push_back(Job{Job::kEnd, 0, {}, {}});
        }
        wake_.notify_all();
        worker_.join();
    }
}

bool VideoRecorder::open(std::string* error, std::string* note) {
    const Container* c = container_for(path_);
    std::string why;
    if (!c) why = "not a .webm or .mp4 file";
    else if (load_av(&why)) {
        // The libraries' own lines stay off the terminal unless asked for.
        av().av_log_set_level(verbose_ ? AV_LOG_INFO : AV_LOG_QUIET);
        if (!verbose_)
            platform::set_environment("SVT_LOG", "0", false);  // the AV1 encoder's own, printed past FFmpeg's log
        enc_ = std::make_unique<Encoder>();
        const int w = kWidth * scale_, h = kHeight * scale_;
        const bool limited = memory_limited();
        // The encoders start on the encoding thread, below the machine's
        // priority, so that the threads they make of their own are below it
        // too: on a busy host the window keeps its pace, the encoder lags.
        auto started = std::make_shared<std::promise<bool>>();  // the thread keeps it while it tells
        std::future<bool> result = started->get_future();
        try {
            worker_ = std::thread([this, c, w, h, limited, note, started] {
                platform::lower_thread_priority(kEncoderNice);
                const bool ok = enc_->start(path_, *c, w, h, limited, verbose_, note);
                started->set_value(ok);
                if (ok) encode();
            });
        } catch (const std::system_error&) {
            // No thread to be had (the same limits): the machine's thread encodes.
            started->set_value(enc_->start(path_, *c, w, h, limited, verbose_, note));
        }
        const bool ok = result.get();
        if (!ok && worker_.joinable()) worker_.join();
        if (ok) return true;
        why = enc_->error;
        enc_.reset();  // the temporary file with it
    }
    *error = "cannot record to '" + path_ + "': " + why;
    return false;
}

void VideoRecorder::attach(pc::Machine& m) {
    sampler_.attach(
        m, [this](const uint8_t* rgb, int w, int h, int64_t k) { sample(rgb, w, h, k); },
        [this] { return have_frame_; });
    m.schedule(m.now() + kSoundEvery, [this, &m] { sound_tick(m); });
}

void VideoRecorder::submit(Job job) {
    if (!worker_.joinable()) return run_job(job);
    std::unique_lock lock(mu_);
    // A bounded queue: where the encoder cannot keep up (a run faster than
    // real time) the machine waits for it.
    if (job.kind == Job::kPicture)
        room_.wait(lock, [this] { return pictures_queued_ < kMaxPicturesQueued; }), ++pictures_queued_;
    jobs_.push_back(std::move(job));
    lock.unlock();
    wake_.notify_one();
}

std::vector<uint8_t> VideoRecorder::spare_picture() {
    std::lock_guard lock(mu_);
    if (spare_.empty()) return std::vector<uint8_t>(size_t(kWidth) * kHeight * 3);
    std::vector<uint8_t> p = std::move(spare_.back());
    spare_.pop_back();
    return p;
}

void VideoRecorder::run_job(Job& job) {
    switch (job.kind) {
        case Job::kPicture: enc_->put_picture(job.picture.data(), job.k); break;
        case Job::kRepeat: enc_->repeat_picture(job.k); break;
        case Job::kSound: enc_->put_sound(job.sound.data(), int(job.sound.size() / 2)); break;
        case Job::kEnd: enc_->put_sound(nullptr, 0); break;
    }
    if (!enc_->good()) failed_ = true;
}

void VideoRecorder::encode() {
    for (;;) {
        std::unique_lock lock(mu_);
        wake_.wait(lock, [this] { return !jobs_.empty(); });
        Job job = std::move(jobs_.front());
        jobs_.pop_front();
        lock.unlock();
        if (job.kind == Job::kEnd) {
            if (job.k) run_job(job);  // the end of the recording, not of an abandoned one
            return;
        }
        run_job(job);
        if (job.kind == Job::kPicture) {
            lock.lock();
            spare_.push_back(std::move(job.picture));
            --pictures_queued_;
            lock.unlock();
            room_.notify_one();
        }
    }
}

void VideoRecorder::sample(const uint8_t* rgb, int w, int h, int64_t k) {
    if (failed_) return;
    next_.assign(size_t(kWidth) * kHeight * 3, 0);
    const int cw = std::min(w, int(kWidth)) * 3;
    for (int y = 0; y < std::min(h, int(kHeight)); ++y)
        std::memcpy(&next_[size_t(y) * kWidth * 3], rgb + size_t(y) * w * 3, size_t(cw));
    if (have_frame_ && next_ == shown_) return;
    if (k <= last_k_) return;  // one picture a sample
    std::vector<uint8_t> picture = spare_picture();
    picture = next_;
    submit(Job{Job::kPicture, k, std::move(picture), {}});
    shown_.swap(next_);
    have_frame_ = true;
    last_k_ = k;
    ++frames_;
}

void VideoRecorder::sound_tick(pc::Machine& m) {
    if (finished_) return;
    render_sound_to(m, pc::Audio::frame_at(m.now()));
    m.schedule(m.now() + kSoundEvery, [this, &m] { sound_tick(m); });
}

void VideoRecorder::render_sound_to(pc::Machine& m, int64_t end) {
    while (sound_frames_ < end && !failed_) {
        int n = int(std::min<int64_t>(kSoundChunk, end - sound_frames_));
        std::vector<int16_t> chunk(size_t(n) * 2);
        m.audio().render(sound_frames_, n, chunk.data());
        submit(Job{Job::kSound, 0, {}, std::move(chunk)});
        sound_frames_ += n;
    }
}

bool VideoRecorder::finish(pc::Machine& m, pc::Nanos end, std::string* error) {
    if (!enc_) {
        *error = "cannot write " + path_ + ": the recording was not opened";
        return false;
    }
    finished_ = true;
    sampler_.stop();
    render_sound_to(m, pc::Audio::frame_at(end));
    const int64_t end_k = std::max<int64_t>(1, (end * kFramesPerSecond + pc::kSecond / 2) / pc::kSecond);
    if (!have_frame_) {  // nothing was sampled: one black frame
        std::vector<uint8_t> black(size_t(kWidth) * kHeight * 3, 0);
        sample(black.data(), kWidth, kHeight, 0);
    }
    if (have_frame_ && end_k > last_k_ && !failed_) {
        submit(Job{Job::kRepeat, end_k, {}, {}});
        ++frames_;
    }
    submit(Job{Job::kEnd, 1, {}, {}});
    if (worker_.joinable()) worker_.join();
    std::string why;
    bool ok = enc_->close(&why);
    if (!ok) *error = "cannot write " + path_ + ": " + why;
    return ok;
}

}  // namespace host
