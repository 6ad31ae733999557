/*
 * Joins a frame encoder to the RIFF writer. WriteFrame has the encoder turn each image into
 * packets in packets_, and WritePackets hands those to riff_ as frame chunks and empties the list.
 * Open must succeed before WriteFrame. Close drains the encoder's last packets, finalises the file
 * and leaves the writer ready for another Open.
 */
#include "virklink/review/export/AviVideoWriter.h"

namespace review {

AviVideoWriter::~AviVideoWriter() {
    Close();
}

bool AviVideoWriter::Open(const std::string& path, int width, int height, const AviVideoSettings& settings,
                          const AviInfoFields& info) {
    // Closing first finalises any file still open, and clearing error_ after it keeps that file's
    // failure out of the new one.
    Close();
    error_.clear();
    encoder_ = AviFrameEncoder::Create(settings.fourCC, settings.quality, width, height, settings.bitCount,
                                       settings.framesPerSecond, error_);
    if (!encoder_)
        return false;
    if (!riff_.Open(path, encoder_->Format(), filecam::BuildAviInfoBlock(info), filecam::kAviInfoChunkId)) {
        error_ = riff_.Error();
        encoder_.reset();
        return false;
    }
    return true;
}

bool AviVideoWriter::WriteFrame(const QImage& image) {
    if (!encoder_ || !riff_.IsOpen()) {
        if (error_.empty())
            error_ = "The video file is not open";
        return false;
    }
    if (!encoder_->Encode(image, packets_, error_))
        return false;
    return WritePackets();
}

bool AviVideoWriter::Close() {
    // After a failed Open the encoder is gone, so this reports false while the Open error stands.
    if (!encoder_)
        return error_.empty();
    bool ok = true;
    if (riff_.IsOpen()) {
        std::string flushError;
        // Packets that a failed Encode had already produced are still in packets_ here and go out
        // with the flushed ones.
        ok = encoder_->Flush(packets_, flushError) && WritePackets();
        if (!flushError.empty() && error_.empty())
            error_ = flushError;
        // The file is finalised even when the flush failed, so frames already written stay
        // playable.
        if (!riff_.Close()) {
            ok = false;
            if (error_.empty())
                error_ = riff_.Error();
        }
    }
    encoder_.reset();
    packets_.clear();
    return ok && error_.empty();
}

bool AviVideoWriter::WritePackets() {
    for (const EncodedFrame& packet : packets_) {
        if (!riff_.WriteFrame(packet.data.data(), packet.data.size(), packet.keyFrame)) {
            error_ = riff_.Error();
            packets_.clear();
            return false;
        }
    }
    packets_.clear();
    return true;
}

} // namespace review
