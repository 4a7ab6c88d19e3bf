#include "framesrv/source_probe.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/pixdesc.h>
}

namespace kivo::framesrv {

namespace {

std::vector<std::string> ChannelNames(const AVChannelLayout& layout) {
    std::vector<std::string> names;
    for (int i = 0; i < layout.nb_channels; ++i) {
        char buf[32] = {};
        av_channel_name(buf, sizeof buf, av_channel_layout_channel_from_index(&layout, static_cast<unsigned>(i)));
        names.emplace_back(buf);
    }
    return names;
}

std::string LayoutName(const AVChannelLayout& layout) {
    char buf[128] = {};
    av_channel_layout_describe(&layout, buf, sizeof buf);
    return buf;
}

// The stream's own duration counts in its time base: 180000 ticks of 1/90000 are 2 seconds. The
// container's duration, the fallback, counts in AV_TIME_BASE units, that is microseconds. 0 means
// neither is known.
double StreamSeconds(const AVFormatContext* format, const AVStream* stream) {
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
        return static_cast<double>(stream->duration) * av_q2d(stream->time_base);
    if (format->duration != AV_NOPTS_VALUE && format->duration > 0)
        return static_cast<double>(format->duration) / AV_TIME_BASE;
    return 0;
}

FieldOrder FieldOrderOf(AVFieldOrder order) {
    switch (order) {
        case AV_FIELD_PROGRESSIVE: return FieldOrder::Progressive;
        case AV_FIELD_TT:
        case AV_FIELD_TB: return FieldOrder::TopFirst;
        case AV_FIELD_BB:
        case AV_FIELD_BT: return FieldOrder::BottomFirst;
        default: return FieldOrder::Unknown;
    }
}

// The rate the stream plays at: the average when the container gives one
// (timestamps in milliseconds make the nominal rate meaningless), else the
// nominal rate.
Rational PlayingRate(const AVStream* s) {
    AVRational r = s->avg_frame_rate;
    if (r.num <= 0 || r.den <= 0) r = s->r_frame_rate;
    // 0/1 marks an unknown rate and keeps the denominator usable.
    if (r.num <= 0 || r.den <= 0) return {0, 1};
    return SnapRate({r.num, r.den});
}

}  // namespace

std::string LibavErrorText(int code) {
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, buf, sizeof buf);
    return buf;
}

// Overwrites both outputs with the names libav gives its default layout for this many channels; 2
// channels give "stereo" with FL and FR.
void DefaultLayout(int channels, std::string& layout, std::vector<std::string>& names) {
    AVChannelLayout l{};
    av_channel_layout_default(&l, channels);
    layout = LayoutName(l);
    names = ChannelNames(l);
    av_channel_layout_uninit(&l);
}

// Resets info first, so nothing of an earlier probe survives a failure. True means only that the
// file could be read: it may have neither video nor audio, so callers must look at the present
// flags.
bool ProbeSource(const std::string& path, SourceInfo& info, std::string& error) {
    info = SourceInfo{};
    // The library's remarks on the files it reads ("estimating duration")
    // would only clutter the tools' console; its errors still show.
    av_log_set_level(AV_LOG_ERROR);
    AVFormatContext* format = nullptr;
    int rc = avformat_open_input(&format, path.c_str(), nullptr, nullptr);
    // avformat_open_input frees the context itself when it fails, so there is nothing to close
    // here; after it succeeds, each way out must close format.
    if (rc < 0) {
        error = LibavErrorText(rc);
        return false;
    }
    rc = avformat_find_stream_info(format, nullptr);
    if (rc < 0) {
        error = LibavErrorText(rc);
        avformat_close_input(&format);
        return false;
    }
    info.container = format->iformat ? format->iformat->name : "";
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVStream* s = format->streams[i];
        const AVCodecParameters* p = s->codecpar;
        // Cover art in a music file is a video stream too, flagged as an attached picture; it must
        // not be taken for the film. Later streams of a kind already found are ignored.
        if (p->codec_type == AVMEDIA_TYPE_VIDEO && !info.video.present &&
            !(s->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
            VideoStreamInfo& v = info.video;
            v.present = true;
            v.width = p->width;
            v.height = p->height;
            v.sampleAspect = {p->sample_aspect_ratio.num, p->sample_aspect_ratio.den};
            // Missing or invalid aspects all become 0/1, so unknown has a single form.
            if (v.sampleAspect.num <= 0 || v.sampleAspect.den <= 0) v.sampleAspect = {0, 1};
            v.rate = PlayingRate(s);
            v.fieldOrder = FieldOrderOf(p->field_order);
            // The name is null for a format libav does not know.
            const char* pf = av_get_pix_fmt_name(static_cast<AVPixelFormat>(p->format));
            v.pixelFormat = pf ? pf : "";
            // The container's own count wins; otherwise length times rate estimates it, so 10
            // seconds at 25 frames per second give 250.
            if (s->nb_frames > 0) v.frames = static_cast<double>(s->nb_frames);
            else v.frames = StreamSeconds(format, s) * v.rate.Value();
        } else if (p->codec_type == AVMEDIA_TYPE_AUDIO && !info.audio.present) {
            AudioStreamInfo& a = info.audio;
            a.present = true;
            a.sampleRate = p->sample_rate;
            // Other orders may carry only a count without speaker positions, so the default layout
            // for that count stands in.
            if (p->ch_layout.order == AV_CHANNEL_ORDER_NATIVE) {
                a.layout = LayoutName(p->ch_layout);
                a.channels = ChannelNames(p->ch_layout);
            } else {
                DefaultLayout(p->ch_layout.nb_channels, a.layout, a.channels);
            }
            a.seconds = StreamSeconds(format, s);
        }
    }
    // s and p point into format, so it is closed only after the loop has finished with them.
    avformat_close_input(&format);
    return true;
}

namespace {

// A decoder of one stream, to learn the time of its first decoded frame:
// what the served stream starts with (a decoder may hold back or drop its
// first packets, so the packets' own times are not it).
//
// An AVI's pictures carry no showing time, only their place in the file (the
// frame number, as the packets' dts): frame n is shown at n / rate. A decoder
// of pictures stored out of their showing order (B-frames) hands out each
// picture some packets late and stamps it with the dts of the packet it was
// given then, so its first picture reads a frame or two late. With
// `frameClock` each packet's place travels with its picture through the
// decoder, as its pts, and the first picture's time is its own place.
struct FirstFrame {
    int index = -1;
    bool frameClock = false;
    AVCodecContext* codec = nullptr;
    AVPacket* own = nullptr;
    bool found = false;
    double seconds = 0;

    bool Open(const AVFormatContext* format, int streamIndex, bool onFrameClock = false) {
        index = streamIndex;
        frameClock = onFrameClock;
        const AVStream* s = format->streams[streamIndex];
        const AVCodec* decoder = avcodec_find_decoder(s->codecpar->codec_id);
        codec = decoder ? avcodec_alloc_context3(decoder) : nullptr;
        own = av_packet_alloc();
        if (!codec || !own || avcodec_parameters_to_context(codec, s->codecpar) < 0) return false;
        codec->pkt_timebase = s->time_base;
        return avcodec_open2(codec, decoder, nullptr) >= 0;
    }
    void Feed(const AVFormatContext* format, const AVPacket* packet, AVFrame* frame) {
        // An empty packet (an AVI's dropped frame) would end the decoder's input.
        if (found || packet->size <= 0) return;
        if (av_packet_ref(own, packet) < 0) return;
        if (frameClock && own->pts == AV_NOPTS_VALUE) own->pts = own->dts;
        const int sent = avcodec_send_packet(codec, own);
        av_packet_unref(own);
        if (sent < 0) return;
        while (!found && avcodec_receive_frame(codec, frame) >= 0) {
            const std::int64_t ts = !frameClock && frame->best_effort_timestamp != AV_NOPTS_VALUE
                                        ? frame->best_effort_timestamp
                                        : frame->pts;
            if (ts != AV_NOPTS_VALUE) {
                found = true;
                seconds = static_cast<double>(ts) * av_q2d(format->streams[index]->time_base);
            }
            av_frame_unref(frame);
        }
    }
    ~FirstFrame() {
        av_packet_free(&own);
        avcodec_free_context(&codec);
    }
};

// Reads the start of an AVI or ASF file into the decoders that are open,
// until each has found its first frame. A movie whose first frames cannot be
// decoded is served as it is.
void FeedFirstFrames(AVFormatContext* format, std::initializer_list<FirstFrame*> decoders) {
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    auto allFound = [&] {
        for (const FirstFrame* d : decoders)
            if (d->codec && !d->found) return false;
        return true;
    };
    constexpr int PacketsRead = 4000;
    for (int read = 0; packet && frame && read < PacketsRead && !allFound() && av_read_frame(format, packet) >= 0;
         ++read) {
        for (FirstFrame* d : decoders)
            if (d->codec && packet->stream_index == d->index) d->Feed(format, packet, frame);
        av_packet_unref(packet);
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
}

// The file opened with its streams read, when it is one of the containers
// whose first times are worked out here; nullptr otherwise.
AVFormatContext* OpenTimedContainer(const std::string& path, std::string& container) {
    av_log_set_level(AV_LOG_ERROR);
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return nullptr;
    container = format->iformat ? format->iformat->name : "";
    if ((container == "avi" || container == "asf") && avformat_find_stream_info(format, nullptr) >= 0) return format;
    avformat_close_input(&format);
    return nullptr;
}

}  // namespace

bool SoundTimedByPackets(const std::string& path, double& shortestPacket) {
    std::string container;
    AVFormatContext* format = OpenTimedContainer(path, container);
    if (!format) return false;
    const int a = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    // ASF times each packet itself, in milliseconds: a gap is time with no
    // sound, whatever its length; an AVI counts its chunks, frames or bytes.
    const bool ownClock = container == "asf";
    bool follows = a >= 0 && format->streams[a]->codecpar->sample_rate > 0;
    if (follows) {
        for (unsigned i = 0; i < format->nb_streams; ++i)
            if (static_cast<int>(i) != a) format->streams[i]->discard = AVDISCARD_ALL;
        const AVStream* s = format->streams[a];
        const std::int64_t slack =
            std::max<std::int64_t>(ownClock ? 1 : 0,
                                   av_rescale_q(2, AVRational{1, s->codecpar->sample_rate}, s->time_base));
        std::int64_t next = AV_NOPTS_VALUE, last = 0, shortest = 0;
        std::size_t packets = 0;
        AVPacket* packet = av_packet_alloc();
        while (follows && packet && av_read_frame(format, packet) >= 0) {
            if (packet->stream_index == a && packet->size > 0) {
                const std::int64_t pts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
                // Where a damaged frame was dropped the next one starts a
                // whole number of frames later; anything else is a clock
                // that does not count the frames.
                const std::int64_t late = next == AV_NOPTS_VALUE ? 0 : pts - next;
                const std::int64_t frames = late > 0 && last > 0 ? (late + last / 2) / last : 0;
                const bool inStep = ownClock ? late >= -slack : std::llabs(late - frames * last) <= slack;
                if (pts == AV_NOPTS_VALUE || packet->duration <= 0 || !inStep) {
                    follows = false;
                } else {
                    next = pts + packet->duration;
                    last = packet->duration;
                    shortest = packets++ == 0 ? packet->duration : std::min(shortest, packet->duration);
                }
            }
            av_packet_unref(packet);
        }
        av_packet_free(&packet);
        follows = follows && packets > 0;
        shortestPacket = static_cast<double>(shortest) * av_q2d(s->time_base);
    }
    avformat_close_input(&format);
    return follows;
}

bool FirstPictureAndSoundTimes(const std::string& path, double& picture, double& sound) {
    std::string container;
    AVFormatContext* format = OpenTimedContainer(path, container);
    if (!format) return false;
    FirstFrame video, audio;
    const int v = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const int a = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (v >= 0 && a >= 0 && video.Open(format, v, container == "avi") && audio.Open(format, a))
        FeedFirstFrames(format, {&video, &audio});
    avformat_close_input(&format);
    if (!video.found || !audio.found) return false;
    picture = video.seconds;
    sound = audio.seconds;
    return true;
}

}  // namespace kivo::framesrv
