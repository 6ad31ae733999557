// Compressed frames through libavcodec. Every codec is set up so that each frame leaves the
// encoder before the next one goes in (no B-frames, no look-ahead): an aborted export then holds
// every frame it was given.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstring>

#include "virklink/review/export/AviCodecTable.h"
#include "virklink/review/export/AviFrameEncoder.h"

namespace review {
namespace {

// av_strerror writes its message into the zeroed buffer, which becomes the returned text.
std::string AvError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// The libav free functions take the address of the pointer, so each deleter passes a local copy.
// They let the unique_ptr members release everything even when Open stops half way.
struct CodecContextDeleter {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameDeleter {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketDeleter {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct ScalerDeleter {
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};

class CodecFrameEncoder final : public AviFrameEncoder {
public:
    bool Open(const AviCodecEntry& entry, int quality, int width, int height, int framesPerSecond,
              std::string& error) {
        const AVCodec* codec = avcodec_find_encoder_by_name(entry.encoderName);
        if (codec == nullptr) {
            error = std::string("No encoder for ") + entry.fourCC + " on this machine";
            return false;
        }
        context_.reset(avcodec_alloc_context3(codec));
        frame_.reset(av_frame_alloc());
        packet_.reset(av_packet_alloc());
        if (!context_ || !frame_ || !packet_) {
            error = "Out of memory for the encoder";
            return false;
        }
        AVCodecContext* c = context_.get();
        c->width = width;
        c->height = height;
        c->pix_fmt = entry.pixelFormat;
        // The rate is forced to at least 1 so the time base never has a zero denominator.
        c->time_base = AVRational{1, std::max(framesPerSecond, 1)};
        c->framerate = AVRational{std::max(framesPerSecond, 1), 1};
        c->max_b_frames = 0;
        // Lossless codecs make every frame a key frame. The others get one each second, at most
        // every 250 frames: 25 fps gives a key frame every 25 frames.
        c->gop_size = entry.lossless ? 1 : std::clamp(framesPerSecond, 1, 250);
        if (entry.pixelFormat == AV_PIX_FMT_YUVJ420P)
            c->color_range = AVCOL_RANGE_JPEG;
        const int q = std::clamp(quality, 0, 10000);
        if (entry.quality == AviQualityKind::QScale) {
            // Integer maths: quality 7500 gives 31 - 217500/10000 = 31 - 21 = 10.
            const int qscale = 31 - q * 29 / 10000; // 10000 -> 2 (best), 0 -> 31
            c->flags |= AV_CODEC_FLAG_QSCALE;
            c->global_quality = FF_QP2LAMBDA * qscale;
        } else if (entry.quality == AviQualityKind::Crf) {
            // Quality 7500 gives crf 12.75, 10000 gives 0 and 0 gives 51. The options are set on
            // the codec's private data, and their return values are not checked.
            av_opt_set_double(c->priv_data, "crf", 51.0 - q * 51.0 / 10000.0, 0);
            av_opt_set(c->priv_data, "preset", "veryfast", 0);
            av_opt_set(c->priv_data, "tune", "zerolatency", 0);
        }
        const int opened = avcodec_open2(c, codec, nullptr);
        if (opened < 0) {
            error =
                "Invalid Aspect Ratio for this Codec OR Compression not supported (" + AvError(opened) + ")";
            return false;
        }
        // The frame buffer takes the pixel format and size the codec was opened with, so the
        // scaler below writes straight into it.
        frame_->format = c->pix_fmt;
        frame_->width = width;
        frame_->height = height;
        if (av_frame_get_buffer(frame_.get(), 0) < 0) {
            error = "Out of memory for the encoder";
            return false;
        }
        // Same size on both sides: the scaler only converts packed BGR into the codec's pixel
        // format.
        scaler_.reset(sws_getContext(width, height, AV_PIX_FMT_BGR24, width, height, c->pix_fmt,
                                     SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr,
                                     nullptr));
        if (!scaler_) {
            error = "No pixel conversion for this codec";
            return false;
        }
        format_.width = width;
        format_.height = height;
        format_.bitCount = 24;
        format_.handler = FourCC(entry.fourCC);
        format_.compression = FourCC(entry.fourCC);
        format_.quality = static_cast<uint32_t>(q);
        format_.framesPerSecond = static_cast<uint32_t>(framesPerSecond);
        format_.imageBytes = static_cast<uint32_t>(width * height * 3);
        // Header data that the encoder produced on open is kept as codec data, which follows the
        // bitmap header in strf.
        if (c->extradata != nullptr && c->extradata_size > 0)
            format_.codecData.assign(c->extradata, c->extradata + c->extradata_size);
        return true;
    }

    const AviStreamFormat& Format() const override { return format_; }

    bool Encode(const QImage& image, std::vector<EncodedFrame>& out, std::string& error) override {
        // The stream header already states the size, so every frame must match the size given to
        // Open.
        if (image.width() != format_.width || image.height() != format_.height) {
            error = "The frame size changed during the export";
            return false;
        }
        const QImage bgr = image.convertToFormat(QImage::Format_BGR888);
        // The encoder may still hold a reference to the frame's buffers from the previous send.
        // This gives the frame its own buffers before they are overwritten.
        if (av_frame_make_writable(frame_.get()) < 0) {
            error = "Out of memory for the encoder";
            return false;
        }
        // swscale's packed-RGB readers fetch a few bytes past the end of a line: the frame goes
        // into a buffer with a spare row, so reading the last line stays inside it.
        if (padded_.width() != format_.width || padded_.height() != format_.height + 1)
            padded_ = QImage(format_.width, format_.height + 1, QImage::Format_BGR888);
        const size_t lineBytes = static_cast<size_t>(format_.width) * 3;
        for (int y = 0; y < format_.height; ++y)
            std::memcpy(padded_.scanLine(y), bgr.constScanLine(y), lineBytes);
        const uint8_t* src[1] = {padded_.constBits()};
        const int srcStride[1] = {static_cast<int>(padded_.bytesPerLine())};
        sws_scale(scaler_.get(), src, srcStride, 0, format_.height, frame_->data, frame_->linesize);
        // One tick of the 1/fps time base per frame, so frames get pts 0, 1, 2 and so on.
        frame_->pts = nextPts_++;
        return Send(frame_.get(), out, error);
    }

    bool Flush(std::vector<EncodedFrame>& out, std::string& error) override {
        // libavcodec refuses a second end-of-stream marker, so a repeated Flush does nothing.
        if (flushed_)
            return true;
        flushed_ = true;
        return Send(nullptr, out, error);
    }

private:
    bool Send(const AVFrame* frame, std::vector<EncodedFrame>& out, std::string& error) {
        int result = avcodec_send_frame(context_.get(), frame);
        if (result < 0) {
            error = "Write Frame : " + AvError(result);
            return false;
        }
        // Drains every packet that is ready now. EAGAIN means the encoder wants more input, and
        // EOF means a flush has produced all it had.
        for (;;) {
            result = avcodec_receive_packet(context_.get(), packet_.get());
            if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
                return true;
            if (result < 0) {
                error = "Write Frame : " + AvError(result);
                return false;
            }
            EncodedFrame encoded;
            // The bytes are copied before the unref, so packet_ can be reused for the next packet.
            encoded.data.assign(packet_->data, packet_->data + packet_->size);
            encoded.keyFrame = (packet_->flags & AV_PKT_FLAG_KEY) != 0;
            out.push_back(std::move(encoded));
            av_packet_unref(packet_.get());
        }
    }

    std::unique_ptr<AVCodecContext, CodecContextDeleter> context_;
    std::unique_ptr<AVFrame, FrameDeleter> frame_;
    std::unique_ptr<AVPacket, PacketDeleter> packet_;
    std::unique_ptr<SwsContext, ScalerDeleter> scaler_;
    AviStreamFormat format_;
    int64_t nextPts_ = 0;
    QImage padded_; // the frame with a spare row for the colour conversion
    bool flushed_ = false;
};

} // namespace

std::unique_ptr<AviFrameEncoder> CreateCodecFrameEncoder(const std::string& fourCC, int quality, int width,
                                                         int height, int framesPerSecond,
                                                         std::string& error) {
    const AviCodecEntry* entry = FindAviCodec(fourCC);
    if (entry == nullptr) {
        error = "Unknown codec \"" + fourCC + "\"";
        return nullptr;
    }
    // If Open fails, the encoder is destroyed here and its deleters free what it had allocated.
    auto encoder = std::make_unique<CodecFrameEncoder>();
    if (!encoder->Open(*entry, quality, width, height, framesPerSecond, error))
        return nullptr;
    return encoder;
}

} // namespace review
