// AviFrameDecoder: libavformat demuxing, libavcodec decoding and libswscale conversion to BGR.
#include "virklink/camera/file/AviFrameDecoder.h"

#include "virklink/camera/CameraRecords.h"

#include <algorithm>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace filecam {

namespace {

std::string AvError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

} // namespace

struct AviFrameDecoder::Codec {
    AVFormatContext* format = nullptr;
    AVCodecContext* decoder = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    SwsContext* scaler = nullptr;
    int stream = -1;
    AVRational timeBase{1, 1};
    AVRational frameDuration{0, 1}; // one frame in time-base units (0: unknown)
    int64_t startTime = 0;

    ~Codec() {
        sws_freeContext(scaler);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&decoder);
        avformat_close_input(&format);
    }
};

AviFrameDecoder::AviFrameDecoder() = default;
AviFrameDecoder::~AviFrameDecoder() = default;

bool AviFrameDecoder::Fail(const std::string& message) {
    error_ = message;
    return false;
}

bool AviFrameDecoder::Open(const std::string& path) {
    codec_ = std::make_unique<Codec>();
    lastIndex_ = -1;
    drained_ = false;
    Codec& c = *codec_;
    if (const int r = avformat_open_input(&c.format, path.c_str(), nullptr, nullptr); r < 0)
        return Fail("cannot open " + path + " : " + AvError(r));
    if (const int r = avformat_find_stream_info(c.format, nullptr); r < 0)
        return Fail("cannot read the streams of " + path + " : " + AvError(r));
    const AVCodec* codec = nullptr;
    c.stream = av_find_best_stream(c.format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (c.stream < 0 || codec == nullptr)
        return Fail(path + " holds no video stream that can be decoded");
    AVStream* stream = c.format->streams[c.stream];
    c.decoder = avcodec_alloc_context3(codec);
    c.packet = av_packet_alloc();
    c.frame = av_frame_alloc();
    if (!c.decoder || !c.packet || !c.frame)
        return Fail("out of memory opening " + path);
    if (const int r = avcodec_parameters_to_context(c.decoder, stream->codecpar); r < 0)
        return Fail("cannot set up the decoder for " + path + " : " + AvError(r));
    c.decoder->thread_count = 1; // frames leave the decoder in order, one at a time
    if (const int r = avcodec_open2(c.decoder, codec, nullptr); r < 0)
        return Fail("cannot open the " + std::string(codec->name) + " decoder for " + path + " : " +
                    AvError(r));
    width_ = stream->codecpar->width;
    height_ = stream->codecpar->height;
    if (width_ <= 0 || height_ <= 0)
        return Fail(path + " has no frame size");
    // Writers that count only the first RIFF's frames in the stream header leave the rest of an
    // OpenDML file to its index.
    frameCount_ = std::max<int64_t>(stream->nb_frames, avformat_index_get_entries_count(stream));
    if (frameCount_ <= 0)
        return Fail(path + " holds no frames");
    c.timeBase = stream->time_base;
    const AVRational rate = stream->avg_frame_rate.num > 0 ? stream->avg_frame_rate : stream->r_frame_rate;
    if (rate.num > 0 && rate.den > 0)
        c.frameDuration = av_div_q(av_inv_q(rate), c.timeBase);
    c.startTime = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
    return Calibrate();
}

int64_t AviFrameDecoder::IndexOf(int64_t timestamp) const {
    const Codec& c = *codec_;
    const int64_t offset = timestamp - c.startTime;
    if (c.frameDuration.num <= 0)
        return offset;
    // Nearest frame: time stamps may carry rounding of the rate.
    return av_rescale_rnd(offset, c.frameDuration.den, c.frameDuration.num, AV_ROUND_NEAR_INF);
}

bool AviFrameDecoder::Seek(int64_t index) {
    Codec& c = *codec_;
    const int64_t timestamp =
        c.startTime +
        (c.frameDuration.num > 0 ? av_rescale(index, c.frameDuration.num, c.frameDuration.den) : index);
    // Backwards: the demuxer lands on the key frame at or before the wanted frame.
    if (const int r = av_seek_frame(c.format, c.stream, timestamp, AVSEEK_FLAG_BACKWARD); r < 0)
        return Fail("cannot seek to frame " + std::to_string(index) + " : " + AvError(r));
    avcodec_flush_buffers(c.decoder);
    drained_ = false;
    lastIndex_ = -1;
    return true;
}

bool AviFrameDecoder::NextFrame() {
    Codec& c = *codec_;
    for (;;) {
        const int received = avcodec_receive_frame(c.decoder, c.frame);
        if (received == 0)
            return true;
        if (received == AVERROR_EOF) {
            drained_ = true;
            return Fail("the file ends");
        }
        if (received != AVERROR(EAGAIN))
            return Fail("cannot decode : " + AvError(received));
        // The decoder wants more data.
        if (av_read_frame(c.format, c.packet) < 0) {
            // End of the file (or an unreadable tail): let the decoder give what it holds.
            if (drained_)
                return Fail("the file ends");
            avcodec_send_packet(c.decoder, nullptr);
            drained_ = true;
            continue;
        }
        if (c.packet->stream_index == c.stream) {
            // A damaged packet is skipped: its frame is then missing, which Read reports.
            const int sent = avcodec_send_packet(c.decoder, c.packet);
            if (sent < 0 && sent != AVERROR(EAGAIN) && sent != AVERROR_INVALIDDATA) {
                av_packet_unref(c.packet);
                return Fail("cannot decode : " + AvError(sent));
            }
        }
        av_packet_unref(c.packet);
    }
}

bool AviFrameDecoder::Calibrate() {
    // The first picture out of the decoder is frame 0. Its time stamp gives the decoder's delay
    // (AVI files with B-frames stamp every picture one frame late), and for palette formats the
    // first packet carries the palette the decoder keeps for every later frame.
    if (!NextFrame())
        return Fail("cannot decode the first frame : " + error_);
    const int64_t stamp = codec_->frame->best_effort_timestamp;
    av_frame_unref(codec_->frame);
    if (stamp == AV_NOPTS_VALUE)
        return Fail("the decoder gives frames without a time");
    stampOffset_ = IndexOf(stamp);
    lastIndex_ = -1;
    return true;
}

bool AviFrameDecoder::Read(int64_t index, QImage& image) {
    if (!codec_ || codec_->decoder == nullptr || !avcodec_is_open(codec_->decoder))
        return Fail("no video is open");
    if (index < 0 || index >= frameCount_) {
        return Fail("frame " + std::to_string(index) + " is outside the video's 0.." +
                    std::to_string(frameCount_ - 1));
    }
    if (index == lastIndex_ + 1 && lastIndex_ >= 0 && !drained_)
        return DecodeUpTo(index, image);
    // A frame whose key frame the demuxer does not place before it (B-frames of an open group
    // coded after the next key frame) is found by starting further back, at last from frame 0.
    for (const int64_t back : {int64_t{0}, int64_t{16}, int64_t{256}, index}) {
        if (back > index && back != index)
            continue;
        if (!Seek(index - back))
            return false;
        const bool found = DecodeUpTo(index, image);
        if (found || !missed_ || back == index)
            return found;
    }
    return false;
}

bool AviFrameDecoder::DecodeUpTo(int64_t index, QImage& image) {
    int64_t previous = lastIndex_; // -1 when unknown (after a seek)
    lastIndex_ = -1;               // until the wanted frame is out
    missed_ = false;
    Codec& c = *codec_;
    const std::string frameText = "frame " + std::to_string(index);
    for (;;) {
        if (!NextFrame())
            return Fail(frameText + " : " + error_);
        // The pictures the decoder still holds at the end of the file come without a time:
        // they follow the last one that had one.
        const int64_t stamp = c.frame->best_effort_timestamp;
        if (stamp == AV_NOPTS_VALUE && previous < 0) {
            av_frame_unref(c.frame);
            return Fail(frameText + " : the decoder gave a frame without a time");
        }
        const int64_t decoded = stamp == AV_NOPTS_VALUE ? previous + 1 : IndexOf(stamp) - stampOffset_;
        previous = decoded;
        if (decoded < index) {
            av_frame_unref(c.frame);
            continue; // decoding forward from the key frame
        }
        if (decoded > index) {
            av_frame_unref(c.frame);
            missed_ = true;
            return Fail(frameText + " is missing from the file");
        }
        const bool converted = Convert(image);
        av_frame_unref(c.frame);
        if (converted)
            lastIndex_ = index;
        return converted;
    }
}

bool AviFrameDecoder::Convert(QImage& image) {
    Codec& c = *codec_;
    const AVFrame* f = c.frame;
    if (f->width <= 0 || f->height <= 0)
        return Fail("the decoder gave an empty frame");
    // A frame of another size is stretched to the video's frame size.
    c.scaler = sws_getCachedContext(c.scaler, f->width, f->height, static_cast<AVPixelFormat>(f->format),
                                    width_, height_, AV_PIX_FMT_BGR24, SWS_BICUBIC | SWS_ACCURATE_RND,
                                    nullptr, nullptr, nullptr);
    if (c.scaler == nullptr)
        return Fail("cannot convert the decoded frames to colour images");
    QImage out(width_, height_, kCameraImageFormat);
    if (out.isNull())
        return Fail("out of memory for a frame");
    uint8_t* planes[4] = {out.bits(), nullptr, nullptr, nullptr};
    int strides[4] = {static_cast<int>(out.bytesPerLine()), 0, 0, 0};
    if (sws_scale(c.scaler, f->data, f->linesize, 0, f->height, planes, strides) != height_)
        return Fail("cannot convert a decoded frame");
    image = std::move(out);
    return true;
}

} // namespace filecam
