#include "framesrv/movie_reader.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstring>
#include <vector>

namespace kivo::framesrv {

namespace {

std::string AvErrorText(int code) {
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, buf, sizeof buf);
    return buf;
}

void CopyPlane(Plane& plane, const uint8_t* src, int srcStride, int width, int height) {
    plane.width = width;
    plane.height = height;
    plane.stride = width;
    plane.data.resize(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        std::memcpy(plane.data.data() + static_cast<size_t>(y) * width,
                    src + static_cast<std::ptrdiff_t>(y) * srcStride, static_cast<size_t>(width));
}

// Frames of a stream whose container tells neither count nor duration (MPEG
// video elementary streams): its packets are counted, one a picture. This
// reads the file once but decodes nothing.
uint32_t CountFrames(const std::string& path, int streamIndex) {
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return 0;
    uint32_t count = 0;
    if (avformat_find_stream_info(format, nullptr) >= 0) {
        AVPacket* packet = av_packet_alloc();
        while (packet && av_read_frame(format, packet) >= 0) {
            if (packet->stream_index == streamIndex) ++count;
            av_packet_unref(packet);
        }
        av_packet_free(&packet);
    }
    avformat_close_input(&format);
    return count;
}

// The picture_coding_type of the first MPEG-1/2 picture header in a packet
// (1 I, 2 P, 3 B, 4 D); 0 when the packet starts no picture (a piece of one
// cut by a seek, a lone end code).
int PictureCodingType(const AVPacket& packet) {
    const uint8_t* d = packet.data;
    for (int i = 0; i + 5 < packet.size; ++i) {
        if (d[i] == 0 && d[i + 1] == 0 && d[i + 2] == 1 && d[i + 3] == 0) {
            const int type = (d[i + 5] >> 3) & 7;
            return type >= 1 && type <= 4 ? type : 0;
        }
    }
    return 0;
}

// A print of a packet's last bytes. Read again after a seek, a picture is
// known by its type, its size and this print: the byte position the demuxer
// gives it then can be that of the picture before it, and a piece of that
// picture can lead the packet.
uint32_t TailPrint(const AVPacket& packet) {
    uint32_t print = 2166136261u;
    for (int i = std::max(0, packet.size - 64); i < packet.size; ++i) print = (print ^ packet.data[i]) * 16777619u;
    return print;
}

constexpr int kIntraPicture = 1;
constexpr int kBidirectionalPicture = 3;

// Decoding toward one frame goes on for at most this much of the movie: a
// stream whose key frames cannot be found would otherwise be decoded whole
// for every sample (and an abort would wait for it).
constexpr int kMaxSecondsDecodedPerFrame = 60;

}  // namespace

struct MovieReader::Impl {
    AVFormatContext* format = nullptr;
    AVCodecContext* decoder = nullptr;
    AVStream* stream = nullptr;
    int streamIndex = -1;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    AVFrame* held = nullptr;  // the frame received last
    SwsContext* scaler = nullptr;
    AVRational frameRate{25, 1};
    int64_t startPts = 0;
    uint32_t frameCount = 0;

    // MPEG-1/2 video in a program or transport stream: its pictures in the
    // order they are stored, with their frame numbers. Frame numbers follow
    // the order of showing, which the picture types give (a B picture is
    // shown as it is decoded, an I or P picture once the next one of them
    // has arrived); the timestamps, which may jump, play no part.
    struct StoredPicture {
        int64_t pos;  // the packet's byte position; -1 when unknown
        int size;
        int type;
        uint32_t print;
    };
    bool indexed = false;
    std::vector<StoredPicture> stored;
    std::vector<uint32_t> frameOfStored;  // stored place -> frame number
    std::vector<uint32_t> storedOfFrame;  // frame number -> stored place
    std::vector<uint32_t> intraStored;    // stored places of the I pictures, ascending
    // Each picture sent to the decoder carries its stored place as its
    // timestamp, so the decoded frame tells its number. -1 after a seek until
    // the picture seeked to comes by.
    int64_t nextStored = -1;
    uint32_t seekStored = 0;   // the picture the last seek looks for,
    uint32_t seekWindow = 0;   // among this many pictures read after the seek
    uint32_t passedBy = 0;     // pictures read since the seek without finding it
    bool lost = false;         // it did not come where the index has it

    int64_t heldIndex = -1;  // frame number of `held`; -1 when none
    bool atEnd = false;      // the decoder has given its last frame
    uint64_t decoded = 0;
    uint64_t seeks = 0;

    ~Impl() {
        sws_freeContext(scaler);
        av_frame_free(&held);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&decoder);
        avformat_close_input(&format);
    }

    int64_t IndexOf(int64_t pts) const {
        return av_rescale_q_rnd(pts - startPts, stream->time_base, av_inv_q(frameRate),
                                static_cast<AVRounding>(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX));
    }
    int64_t TimestampOf(int64_t index) const {
        return startPts + av_rescale_q(index, av_inv_q(frameRate), stream->time_base);
    }

    // Decodes the next frame into `held`. False at the end of the movie.
    bool ReceiveNext() {
        for (;;) {
            int rc = avcodec_receive_frame(decoder, frame);
            if (rc == 0) {
                const int64_t index = IndexOfFrame();
                av_frame_unref(held);
                av_frame_move_ref(held, frame);
                heldIndex = index;
                ++decoded;
                return true;
            }
            if (rc == AVERROR_EOF) {
                atEnd = true;
                return false;
            }
            if (rc != AVERROR(EAGAIN)) {
                atEnd = true;
                return false;
            }
            // The decoder wants input.
            for (;;) {
                if (lost) {
                    atEnd = true;
                    return false;
                }
                rc = av_read_frame(format, packet);
                if (rc < 0) {
                    avcodec_send_packet(decoder, nullptr);  // drain what it holds
                    break;
                }
                if (packet->stream_index != streamIndex || (indexed && !MarkStoredPlace())) {
                    av_packet_unref(packet);
                    continue;
                }
                rc = avcodec_send_packet(decoder, packet);
                av_packet_unref(packet);
                // A damaged packet is skipped, as players do.
                break;
            }
        }
    }

    int64_t IndexOfFrame() const {
        if (indexed) {
            const int64_t place = frame->pts;
            const bool known = place >= 0 && place < static_cast<int64_t>(stored.size());
            return known ? frameOfStored[static_cast<size_t>(place)] : heldIndex + 1;
        }
        const int64_t ts = frame->best_effort_timestamp;
        return ts == AV_NOPTS_VALUE ? heldIndex + 1 : IndexOf(ts);
    }

    // Gives the packet read its stored place; false for a packet to pass by
    // (before the picture a seek looks for).
    bool MarkStoredPlace() {
        const int type = PictureCodingType(*packet);
        if (nextStored < 0) {
            const StoredPicture& wanted = stored[seekStored];
            const int lead = packet->size - wanted.size;
            if (type != wanted.type || lead < 0 || TailPrint(*packet) != wanted.print) {
                if (++passedBy > seekWindow) lost = true;
                return false;
            }
            // The packet as the first pass read it.
            packet->data += lead;
            packet->size = wanted.size;
            nextStored = seekStored;
        }
        packet->pts = type != 0 ? nextStored++ : AV_NOPTS_VALUE;
        packet->dts = AV_NOPTS_VALUE;
        return true;
    }

    // Reads every packet of the file once (no decoding) and numbers its
    // pictures. False when the stream holds none or `abort` was set.
    bool BuildPictureIndex(const std::atomic<bool>* abort) {
        if (av_seek_frame(format, -1, 0, AVSEEK_FLAG_BYTE) < 0) return false;
        while (av_read_frame(format, packet) >= 0) {
            if (abort && *abort) {
                av_packet_unref(packet);
                stored.clear();
                return false;
            }
            if (packet->stream_index == streamIndex) {
                const int type = PictureCodingType(*packet);
                if (type != 0) stored.push_back(StoredPicture{packet->pos, packet->size, type, TailPrint(*packet)});
            }
            av_packet_unref(packet);
        }
        if (stored.empty() || stored.size() > UINT32_MAX) {
            stored.clear();
            return false;
        }
        const auto count = static_cast<uint32_t>(stored.size());
        frameOfStored.assign(count, 0);
        storedOfFrame.assign(count, 0);
        uint32_t shown = 0;
        int64_t waiting = -1;  // the I or P picture not shown yet
        for (uint32_t place = 0; place < count; ++place) {
            if (stored[place].type == kIntraPicture) intraStored.push_back(place);
            if (stored[place].type == kBidirectionalPicture) {
                frameOfStored[place] = shown++;
                continue;
            }
            if (waiting >= 0) frameOfStored[static_cast<size_t>(waiting)] = shown++;
            waiting = place;
        }
        if (waiting >= 0) frameOfStored[static_cast<size_t>(waiting)] = shown++;
        for (uint32_t place = 0; place < count; ++place) storedOfFrame[frameOfStored[place]] = place;
        return true;
    }

    // The stored place to decode from for frame `target`: the last I picture
    // stored at or before it, or the one before that when the frame is shown
    // ahead of its I picture (a B picture that also refers to the group before).
    uint32_t KeyBefore(int64_t target) const {
        const uint32_t place = storedOfFrame[static_cast<size_t>(target)];
        auto key = std::upper_bound(intraStored.begin(), intraStored.end(), place);
        if (key == intraStored.begin()) return 0;
        --key;
        if (frameOfStored[*key] > target && key != intraStored.begin()) --key;
        return *key;
    }

    int64_t DecodeBound() const {
        return std::max<int64_t>(1, static_cast<int64_t>(kMaxSecondsDecodedPerFrame * av_q2d(frameRate)));
    }

    bool IndexReaches(int64_t target) const {
        const int entries = avformat_index_get_entries_count(stream);
        const AVIndexEntry* last = entries > 0 ? avformat_index_get_entry(stream, entries - 1) : nullptr;
        return last && last->timestamp >= TimestampOf(target);
    }

    // Reads the packets from the last key frame indexed up to the target,
    // without decoding them: a container that indexes what it reads (an AVI
    // whose index was never written) then knows the key frame before it.
    void SkimTo(int64_t target) {
        ResetDecoder();
        if (av_seek_frame(format, streamIndex, TimestampOf(target), AVSEEK_FLAG_BACKWARD) < 0) return;
        while (av_read_frame(format, packet) >= 0) {
            const bool reached = packet->stream_index == streamIndex && packet->dts != AV_NOPTS_VALUE &&
                                 IndexOf(packet->dts) >= target;
            av_packet_unref(packet);
            if (reached) break;
        }
    }

    // True when decoding on from the held frame reaches `target` without
    // passing a key frame that seeking could jump to.
    bool ForwardIsCheaper(int64_t target) const {
        if (heldIndex < 0 || target <= heldIndex) return false;
        if (target == heldIndex + 1) return true;
        if (indexed) return nextStored >= 0 && KeyBefore(target) < nextStored;
        // Only an index that reaches the target tells where its key frame is;
        // containers without one index what has been read so far.
        const int entry =
            IndexReaches(target) ? av_index_search_timestamp(stream, TimestampOf(target), AVSEEK_FLAG_BACKWARD) : -1;
        if (entry >= 0) {
            const AVIndexEntry* key = avformat_index_get_entry(stream, entry);
            if (key) return IndexOf(key->timestamp) <= heldIndex + 1;
        }
        // No index (program streams): decode on across up to two seconds.
        return static_cast<double>(target - heldIndex) <= 2 * av_q2d(frameRate);
    }

    void ResetDecoder() {
        ++seeks;
        avcodec_flush_buffers(decoder);
        av_frame_unref(held);
        heldIndex = -1;
        atEnd = false;
        nextStored = -1;
        lost = false;
    }

    void SeekToStored(uint32_t place) {
        ResetDecoder();
        // From a picture stored before it, whose position is known and lies
        // before its own (from the first byte for the first one). A picture's
        // byte position is that of the pack where the demuxer saw it begin,
        // but its first bytes (a start code, a sequence header) can lie in
        // the pack before: read from its own position, it comes cut and is
        // not known again. A picture that begins in the pack of the small
        // pictures before it has no position of its own: it lies after the
        // last one known before it. (From the file's start, an earlier
        // picture that ends in the same bytes was taken for it.)
        int64_t before = -1;
        for (uint32_t known = place + 1; known > 0 && before < 0;) before = stored[--known].pos;
        uint32_t from = place;
        while (from > 0 && (from == place || stored[from].pos < 0 || stored[from].pos >= before)) --from;
        seekStored = place;
        seekWindow = place - from + 8;
        passedBy = 0;
        if (av_seek_frame(format, -1, from == 0 ? 0 : stored[from].pos, AVSEEK_FLAG_BYTE) < 0) lost = true;
    }

    // Back to the first packet: the first byte where the container allows it.
    void SeekToStart() {
        if (av_seek_frame(format, -1, 0, AVSEEK_FLAG_BYTE) < 0)
            avformat_seek_file(format, streamIndex, INT64_MIN, startPts, startPts, 0);
    }

    // The timestamp of the last picture, from the packets after the key
    // frame before `estimate` (read, not decoded); AV_NOPTS_VALUE when they
    // tell none, or when that key frame lies so far back that the reading
    // would take long. Leaves the file at its start.
    int64_t LastPictureTimestamp(int64_t estimate) {
        int64_t last = AV_NOPTS_VALUE;
        if (av_seek_frame(format, streamIndex, TimestampOf(estimate), AVSEEK_FLAG_BACKWARD) >= 0) {
            const int64_t bound = DecodeBound();
            int64_t pictures = 0;
            while (av_read_frame(format, packet) >= 0) {
                if (packet->stream_index == streamIndex && packet->pts != AV_NOPTS_VALUE) {
                    last = last == AV_NOPTS_VALUE ? packet->pts : std::max(last, packet->pts);
                    ++pictures;
                }
                av_packet_unref(packet);
                if (pictures > bound) {
                    last = AV_NOPTS_VALUE;
                    break;
                }
            }
        }
        SeekToStart();
        return last;
    }

    void SeekBefore(int64_t target) {
        if (indexed) {
            SeekToStored(KeyBefore(target));
            if (ReceiveNext() || !lost) return;
            // The picture did not come back where the first pass saw it.
            SeekToStored(0);
            ReceiveNext();
            return;
        }
        if (avformat_index_get_entries_count(stream) > 0 && !IndexReaches(target)) SkimTo(target);
        // Try the key frame before the target; when the container lands after
        // it (timestamp seeking in program streams is approximate), back off.
        static const double backOffSeconds[] = {0.0, 1.0, 5.0, 20.0};
        for (double back : backOffSeconds) {
            const int64_t aim = target - static_cast<int64_t>(back * av_q2d(frameRate));
            if (aim < 0) break;
            ResetDecoder();
            if (av_seek_frame(format, streamIndex, TimestampOf(aim), AVSEEK_FLAG_BACKWARD) < 0) continue;
            if (ReceiveNext() && heldIndex <= target) return;
        }
        // From the very start.
        ResetDecoder();
        SeekToStart();
        ReceiveNext();
    }

    bool Convert(Picture& picture) {
        const int w = held->width;
        const int h = held->height;
        const auto fmt = static_cast<AVPixelFormat>(held->format);
        if (fmt == AV_PIX_FMT_YUV420P || fmt == AV_PIX_FMT_YUVJ420P) {
            CopyPlane(picture.y, held->data[0], held->linesize[0], w, h);
            CopyPlane(picture.u, held->data[1], held->linesize[1], (w + 1) / 2, (h + 1) / 2);
            CopyPlane(picture.v, held->data[2], held->linesize[2], (w + 1) / 2, (h + 1) / 2);
            return true;
        }
        scaler = sws_getCachedContext(scaler, w, h, fmt, w, h, AV_PIX_FMT_YUV420P, SWS_POINT,
                                      nullptr, nullptr, nullptr);
        if (!scaler) return false;
        const int cw = (w + 1) / 2;
        const int ch = (h + 1) / 2;
        picture.y = Plane{w, h, w, std::vector<uint8_t>(static_cast<size_t>(w) * h)};
        picture.u = Plane{cw, ch, cw, std::vector<uint8_t>(static_cast<size_t>(cw) * ch)};
        picture.v = Plane{cw, ch, cw, std::vector<uint8_t>(static_cast<size_t>(cw) * ch)};
        uint8_t* dst[4] = {picture.y.data.data(), picture.u.data.data(), picture.v.data.data(), nullptr};
        int dstStride[4] = {w, cw, cw, 0};
        sws_scale(scaler, held->data, held->linesize, 0, h, dst, dstStride);
        return true;
    }
};

MovieReader::MovieReader() : impl_(std::make_unique<Impl>()) {}
MovieReader::~MovieReader() = default;

std::unique_ptr<MovieReader> MovieReader::Open(const std::string& path, std::string& error,
                                               MovieOpenFailure* failure, const std::atomic<bool>* abort) {
    // The libraries' warnings about odd files would fill the console of every
    // tool run; real errors still show.
    static const bool quiet = [] {
        av_log_set_level(AV_LOG_ERROR);
        return true;
    }();
    (void)quiet;
    MovieOpenFailure unused = MovieOpenFailure::None;
    MovieOpenFailure& failed = failure ? *failure : unused;
    failed = MovieOpenFailure::None;
    auto fail = [&](MovieOpenFailure step, const std::string& text) {
        failed = step;
        error = text;
        return nullptr;
    };

    std::unique_ptr<MovieReader> reader(new MovieReader());
    Impl& m = *reader->impl_;
    int rc = avformat_open_input(&m.format, path.c_str(), nullptr, nullptr);
    if (rc < 0) return fail(MovieOpenFailure::File, "Cannot open " + path + ": " + AvErrorText(rc));
    rc = avformat_find_stream_info(m.format, nullptr);
    if (rc < 0) return fail(MovieOpenFailure::File, "Cannot read the streams of " + path + ": " + AvErrorText(rc));

    // The video stream: the best one a decoder takes, else the best one.
    const AVCodec* codec = nullptr;
    m.streamIndex = av_find_best_stream(m.format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (m.streamIndex == AVERROR_DECODER_NOT_FOUND) {
        codec = nullptr;
        m.streamIndex = av_find_best_stream(m.format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    }
    if (m.streamIndex < 0) return fail(MovieOpenFailure::NoVideoStream, path + " holds no video stream");
    m.stream = m.format->streams[m.streamIndex];
    m.packet = av_packet_alloc();
    m.frame = av_frame_alloc();
    m.held = av_frame_alloc();
    if (!m.packet || !m.frame || !m.held) return fail(MovieOpenFailure::File, "Out of memory opening " + path);

    // The stream's frames: their size, rate and count.
    const AVCodecParameters* par = m.stream->codecpar;
    if (par->width <= 0 || par->height <= 0)
        return fail(MovieOpenFailure::Stream, "The video stream of " + path + " has no frame size");
    AVRational rate = m.stream->avg_frame_rate;
    if (rate.num <= 0 || rate.den <= 0) rate = m.stream->r_frame_rate;
    if (rate.num > 0 && rate.den > 0) m.frameRate = rate;
    m.startPts = m.stream->start_time == AV_NOPTS_VALUE ? 0 : m.stream->start_time;

    const bool mpegVideo = par->codec_id == AV_CODEC_ID_MPEG1VIDEO || par->codec_id == AV_CODEC_ID_MPEG2VIDEO;
    if (mpegVideo && (m.format->iformat->flags & AVFMT_TS_DISCONT)) {
        m.indexed = m.BuildPictureIndex(abort);
        if (abort && *abort) return fail(MovieOpenFailure::File, "Reading " + path + " was stopped");
        // Pictures without byte positions are numbered by their timestamps.
        if (!m.indexed) av_seek_frame(m.format, -1, 0, AVSEEK_FLAG_BYTE);
    }
    bool fromDuration = false;
    if (m.indexed) {
        m.frameCount = static_cast<uint32_t>(m.stored.size());
    } else if (m.stream->nb_frames > 0) {
        m.frameCount = static_cast<uint32_t>(std::min<int64_t>(m.stream->nb_frames, UINT32_MAX));
    } else if (m.stream->duration != AV_NOPTS_VALUE && m.stream->duration > 0) {
        m.frameCount = static_cast<uint32_t>(std::max<int64_t>(0, m.IndexOf(m.startPts + m.stream->duration)));
        fromDuration = true;
    } else if (m.format->duration > 0) {
        m.frameCount = static_cast<uint32_t>(
            av_rescale_q(m.format->duration, AVRational{1, AV_TIME_BASE}, av_inv_q(m.frameRate)));
        fromDuration = true;
    }
    // A duration is no count of pictures: an ASF file's runs from 0, not
    // from its first picture, which lies after the sound's start; a count
    // taken from it has frames past the last picture, which cannot be read.
    // The last picture's timestamp bounds the count. It is never raised by
    // it, and streams whose timestamps may jump or start again are left as
    // they are: a timestamp there tells nothing of the pictures before it.
    const bool steadyTimestamps = !(m.format->iformat->flags & AVFMT_TS_DISCONT);
    const int64_t lastPicturePts = fromDuration && steadyTimestamps && m.frameCount > 0
                                       ? m.LastPictureTimestamp(static_cast<int64_t>(m.frameCount) - 1)
                                       : AV_NOPTS_VALUE;
    if (m.frameCount == 0) m.frameCount = CountFrames(path, m.streamIndex);
    if (m.frameCount == 0) return fail(MovieOpenFailure::Stream, "The video stream of " + path + " holds no frames");

    // Its decoder.
    if (!codec) return fail(MovieOpenFailure::Decoder, "No decoder takes the video stream of " + path);
    m.decoder = avcodec_alloc_context3(codec);
    if (!m.decoder || avcodec_parameters_to_context(m.decoder, par) < 0)
        return fail(MovieOpenFailure::Decoder, "Cannot set up the decoder for " + path);
    // Slice threads only: frame threads would delay every picture after a seek.
    m.decoder->thread_count = 0;
    m.decoder->thread_type = FF_THREAD_SLICE;
    rc = avcodec_open2(m.decoder, codec, nullptr);
    if (rc < 0) return fail(MovieOpenFailure::Decoder, "Cannot open the decoder for " + path + ": " + AvErrorText(rc));

    // Without a start time (elementary streams) the first picture's
    // timestamp is where frame 0 lies.
    if (!m.indexed && m.stream->start_time == AV_NOPTS_VALUE && m.ReceiveNext() &&
        m.held->best_effort_timestamp != AV_NOPTS_VALUE) {
        m.startPts = m.held->best_effort_timestamp;
        m.heldIndex = 0;
    }
    if (lastPicturePts != AV_NOPTS_VALUE) {
        const int64_t held = m.IndexOf(lastPicturePts) + 1;
        if (held > 0 && held < m.frameCount) m.frameCount = static_cast<uint32_t>(held);
    }
    return reader;
}

uint32_t MovieReader::FrameCount() const { return impl_->frameCount; }
uint64_t MovieReader::DecodedFrames() const { return impl_->decoded; }

int MovieReader::DeclaredTopFieldFirst() const {
    // The order the fields are shown in (the second letter), not coded in.
    switch (impl_->stream->codecpar->field_order) {
        case AV_FIELD_TT:
        case AV_FIELD_BT: return 1;
        case AV_FIELD_BB:
        case AV_FIELD_TB: return 0;
        default: return -1;
    }
}
uint64_t MovieReader::Seeks() const { return impl_->seeks; }

bool MovieReader::ReadFrame(uint32_t index, Picture& picture, std::string& error) {
    Impl& m = *impl_;
    const int64_t target = std::min<int64_t>(index, static_cast<int64_t>(m.frameCount) - 1);
    if (target < 0) {
        error = "the movie holds no frames";
        return false;
    }
    if (m.heldIndex != target && !(m.atEnd && target > m.heldIndex && m.heldIndex >= 0)) {
        if (!m.ForwardIsCheaper(target)) m.SeekBefore(target);
        const int64_t bound = m.DecodeBound();
        for (int64_t decoded = 0; m.heldIndex < target && !m.atEnd; ++decoded) {
            if (decoded == bound) {
                error = "frame " + std::to_string(index) + " lies too far from any key frame to be decoded";
                return false;
            }
            if (!m.ReceiveNext()) break;
        }
        if (m.heldIndex < 0 && !m.atEnd) m.ReceiveNext();
    }
    if (m.heldIndex < 0 || !m.held->data[0]) {
        error = "no picture could be decoded at frame " + std::to_string(index);
        return false;
    }
    // The file ends before the frame: a truncated or damaged movie. Showing
    // its last picture again would have the scan measure a still picture.
    if (m.heldIndex < target) {
        error = "frame " + std::to_string(index) + " cannot be decoded: the movie's pictures end at frame " +
                std::to_string(m.heldIndex);
        return false;
    }
    if (!m.Convert(picture)) {
        error = "cannot convert the picture of frame " + std::to_string(index);
        return false;
    }
    return true;
}

}  // namespace kivo::framesrv
