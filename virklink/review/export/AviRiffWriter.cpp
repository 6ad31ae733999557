/*
 * Writes an OpenDML AVI with one video stream directly to a file descriptor. Open writes the first
 * RIFF, with a header built from the counters so far, and opens its movi list. WriteFrame appends
 * one chunk per frame and, when the RIFF would pass kRiffLimit, finishes it and starts an AVIX
 * RIFF. Close finishes the open RIFF and rewrites the header at offset 12 with the final counts.
 * end_ is the logical end of the file and advances only after a write succeeds.
 */
#include "virklink/review/export/AviRiffWriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace review {
namespace {

// Flag values of the AVI and OpenDML formats: main-header flags for an indexed, interleaved file,
// the idx1 key-frame flag, and the standard-index bit that marks a non-key frame.
constexpr uint32_t kAvifHasIndex = 0x10;
constexpr uint32_t kAvifIsInterleaved = 0x100;
constexpr uint32_t kAviifKeyFrame = 0x10;
constexpr uint32_t kNotKeyFrameBit = 0x80000000u;
constexpr uint32_t kSuggestedBufferBytes = 6291456;
// The fixed part of an ix00 chunk: an 8-byte chunk header plus 24 bytes of fields, before its
// 8-byte entries.
constexpr uint32_t kStandardIndexHeaderBytes = 32;
constexpr uint32_t kSuperIndexHeaderBytes = 32;

// Little-endian byte builder with chunk sizes patched when a chunk ends.
class Bytes {
public:
    void U8(uint8_t v) { data_.push_back(v); }
    void U16(uint16_t v) {
        U8(static_cast<uint8_t>(v));
        U8(static_cast<uint8_t>(v >> 8));
    }
    void U32(uint32_t v) {
        U16(static_cast<uint16_t>(v));
        U16(static_cast<uint16_t>(v >> 16));
    }
    void U64(uint64_t v) {
        U32(static_cast<uint32_t>(v));
        U32(static_cast<uint32_t>(v >> 32));
    }
    void Raw(const std::vector<uint8_t>& v) { data_.insert(data_.end(), v.begin(), v.end()); }
    void Zeros(std::size_t n) { data_.insert(data_.end(), n, 0); }
    // Opens a chunk ("LIST" + type for lists); returns the position of its size field.
    std::size_t Begin(uint32_t id, uint32_t listType = 0) {
        U32(id);
        const std::size_t sizeAt = data_.size();
        U32(0);
        if (listType != 0)
            U32(listType);
        return sizeAt;
    }
    void End(std::size_t sizeAt) {
        // The size counts the data after the size field; an odd size gets a pad byte that is not
        // counted, so 5 bytes of data store 5 and take 6.
        const auto size = static_cast<uint32_t>(data_.size() - sizeAt - 4);
        for (int i = 0; i < 4; ++i)
            data_[sizeAt + i] = static_cast<uint8_t>(size >> (8 * i));
        if (size % 2 != 0)
            U8(0);
    }
    std::vector<uint8_t>& Data() { return data_; }

private:
    std::vector<uint8_t> data_;
};

uint32_t Padded(std::size_t size) {
    return static_cast<uint32_t>(size + (size & 1));
}

} // namespace

uint32_t FourCC(const char (&code)[5]) {
    return FourCC(std::string(code, 4));
}

uint32_t FourCC(const std::string& code) {
    uint32_t value = 0;
    // code[0] ends up in the lowest byte, so little-endian output keeps the characters in order; a
    // shorter code is padded with spaces, and "DIB" gives "DIB ".
    for (int i = 3; i >= 0; --i) {
        const char c = i < static_cast<int>(code.size()) ? code[static_cast<std::size_t>(i)] : ' ';
        value = (value << 8) | static_cast<uint8_t>(c);
    }
    return value;
}

AviRiffWriter::~AviRiffWriter() {
    Close();
}

bool AviRiffWriter::Open(const std::string& path, const AviStreamFormat& format,
                         const std::vector<uint8_t>& infoChunk, const char (&infoChunkId)[5]) {
    // Reopening closes and finishes the previous file first, then resets every counter so the
    // header starts at zero frames.
    Close();
    path_ = path;
    error_.clear();
    format_ = format;
    infoChunk_ = infoChunk;
    infoChunkId_ = FourCC(infoChunkId);
    // Uncompressed bitmaps use chunk id "00db" and compressed frames "00dc"; the same id goes into
    // every index.
    frameChunkId_ = FourCC(format.compression == 0 ? "00db" : "00dc");
    end_ = 0;
    firstRiff_ = true;
    totalFrames_ = 0;
    firstRiffFrames_ = 0;
    maxChunkBytes_ = 0;
    riffIndex_.clear();
    superIndex_.clear();
    riffOpen_ = false;
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd_ < 0) {
        Fail("Cannot create the video file");
        return false;
    }
    if (!StartRiff(true)) {
        Close();
        return false;
    }
    return true;
}

std::vector<uint8_t> AviRiffWriter::BuildHeader() const {
    // Called at the start with no frames and in Close with the final counts. The byte length is
    // the same both times because the super index is padded to kSuperIndexEntries slots, so the
    // rewrite at offset 12 fits over the first version.
    const uint32_t fps = std::max<uint32_t>(format_.framesPerSecond, 1);
    const uint32_t bufferBytes = std::max(kSuggestedBufferBytes, maxChunkBytes_ + 8);
    const auto allFrames = static_cast<uint32_t>(totalFrames_);
    // The main header counts only the first RIFF's frames, while dmlh and strh hold the total;
    // while the first RIFF is still open the two are equal.
    const auto firstFrames = static_cast<uint32_t>(firstRiff_ ? totalFrames_ : firstRiffFrames_);
    Bytes b;
    const auto hdrl = b.Begin(FourCC("LIST"), FourCC("hdrl"));

    const auto avih = b.Begin(FourCC("avih"));
    b.U32(1000000 / fps);        // microseconds per frame
    b.U32(maxChunkBytes_ * fps); // max bytes per second
    b.U32(0);                    // padding granularity
    b.U32(kAvifHasIndex | kAvifIsInterleaved);
    b.U32(firstFrames); // frames in the first RIFF
    b.U32(0);           // initial frames
    b.U32(1);           // streams
    b.U32(bufferBytes);
    b.U32(static_cast<uint32_t>(format_.width));
    b.U32(static_cast<uint32_t>(format_.height));
    b.Zeros(16);
    b.End(avih);

    const auto strl = b.Begin(FourCC("LIST"), FourCC("strl"));
    const auto strh = b.Begin(FourCC("strh"));
    b.U32(FourCC("vids"));
    b.U32(format_.handler);
    b.U32(0);   // flags
    b.U16(0);   // priority
    b.U16(0);   // language
    b.U32(0);   // initial frames
    b.U32(1);   // scale
    b.U32(fps); // rate
    b.U32(0);   // start
    b.U32(allFrames);
    b.U32(bufferBytes);
    b.U32(format_.quality);
    b.U32(0); // sample size: varies
    b.U16(0);
    b.U16(0);
    b.U16(static_cast<uint16_t>(format_.width));
    b.U16(static_cast<uint16_t>(format_.height));
    b.End(strh);

    const auto strf = b.Begin(FourCC("strf"));
    b.U32(static_cast<uint32_t>(40 + format_.codecData.size()));
    b.U32(static_cast<uint32_t>(format_.width));
    b.U32(static_cast<uint32_t>(format_.height)); // positive: bitmaps are stored bottom-up
    b.U16(1);
    b.U16(static_cast<uint16_t>(format_.bitCount));
    b.U32(format_.compression);
    b.U32(format_.imageBytes);
    b.U32(0);
    b.U32(0);
    b.U32(static_cast<uint32_t>(format_.palette.size() / 4));
    b.U32(0);
    b.Raw(format_.codecData);
    b.Raw(format_.palette);
    b.End(strf);

    const auto indx = b.Begin(FourCC("indx"));
    b.U16(4); // longs per entry
    b.U8(0);  // sub type
    b.U8(0);  // AVI_INDEX_OF_INDEXES
    b.U32(static_cast<uint32_t>(superIndex_.size()));
    b.U32(frameChunkId_);
    b.Zeros(12);
    for (const SuperIndexEntry& e : superIndex_) {
        b.U64(e.offset);
        b.U32(e.size);
        b.U32(e.duration);
    }
    b.Zeros(16 * (kSuperIndexEntries - superIndex_.size()));
    b.End(indx);
    b.End(strl);

    const auto odml = b.Begin(FourCC("LIST"), FourCC("odml"));
    const auto dmlh = b.Begin(FourCC("dmlh"));
    b.U32(allFrames);
    b.Zeros(244);
    b.End(dmlh);
    b.End(odml);
    b.End(hdrl);

    const auto info = b.Begin(infoChunkId_);
    b.Raw(infoChunk_);
    b.End(info);
    return std::move(b.Data());
}

bool AviRiffWriter::StartRiff(bool first) {
    // firstRiff_ is set before the header is built because BuildHeader reads it, and it is
    // restored if the write fails.
    const int64_t riffStart = end_;
    const bool wasFirst = firstRiff_;
    firstRiff_ = first; // the header built below counts the frames by it
    Bytes b;
    b.Begin(FourCC("RIFF"), FourCC(first ? "AVI " : "AVIX"));
    if (first)
        b.Raw(BuildHeader());
    const int64_t moviStart = riffStart + static_cast<int64_t>(b.Data().size());
    b.Begin(FourCC("LIST"), FourCC("movi"));
    if (!Append(b.Data())) {
        firstRiff_ = wasFirst;
        return false;
    }
    riffStart_ = riffStart;
    moviStart_ = moviStart;
    riffIndex_.clear();
    riffOpen_ = true;
    return true;
}

bool AviRiffWriter::FinishRiff() {
    // Tried once: after a failure here the file cannot be mended by writing more.
    riffOpen_ = false;
    // Standard index of this RIFF, the last chunk of its movi list.
    const int64_t indexStart = end_;
    Bytes ix;
    // ix00 entry offsets are relative to the base riffStart_ and point 8 bytes past each chunk
    // start, at the data; the top bit of the size marks a non-key frame.
    const auto ixSize = ix.Begin(FourCC("ix00"));
    ix.U16(2); // longs per entry
    ix.U8(0);
    ix.U8(1); // AVI_INDEX_OF_CHUNKS
    ix.U32(static_cast<uint32_t>(riffIndex_.size()));
    ix.U32(frameChunkId_);
    ix.U64(static_cast<uint64_t>(riffStart_));
    ix.U32(0);
    for (const IndexEntry& e : riffIndex_) {
        ix.U32(e.offset + 8); // the data, after the chunk header
        ix.U32(e.size | (e.keyFrame ? 0 : kNotKeyFrameBit));
    }
    ix.End(ixSize);
    if (!Append(ix.Data()))
        return false;
    superIndex_.push_back({static_cast<uint64_t>(indexStart), static_cast<uint32_t>(ix.Data().size()),
                           static_cast<uint32_t>(riffIndex_.size())});

    // The size excludes the LIST id and size field but includes the "movi" type and the ix00 just
    // appended.
    const auto moviSize = static_cast<uint32_t>(end_ - moviStart_ - 8);
    if (!WriteAt(moviStart_ + 4, &moviSize, 4))
        return false;

    if (firstRiff_) {
        // The AVI 1.0 index of the first RIFF, for readers without OpenDML support.
        Bytes idx1;
        const auto idxSize = idx1.Begin(FourCC("idx1"));
        // idx1 offsets count from the "movi" type field: a chunk at RIFF offset 3000, with the
        // movi LIST at RIFF offset 2000, is stored as 3000 - 2008 = 992.
        const int64_t moviData = moviStart_ + 8 - riffStart_;
        for (const IndexEntry& e : riffIndex_) {
            idx1.U32(frameChunkId_);
            idx1.U32(e.keyFrame ? kAviifKeyFrame : 0);
            idx1.U32(static_cast<uint32_t>(e.offset - moviData));
            idx1.U32(e.size);
        }
        idx1.End(idxSize);
        if (!Append(idx1.Data()))
            return false;
        firstRiffFrames_ = static_cast<int64_t>(riffIndex_.size());
    }
    const auto riffSize = static_cast<uint32_t>(end_ - riffStart_ - 8);
    return WriteAt(riffStart_ + 4, &riffSize, 4);
}

bool AviRiffWriter::WriteFrame(const uint8_t* data, std::size_t size, bool keyFrame) {
    if (fd_ < 0) {
        if (error_.empty())
            error_ = "The video file is not open (" + path_ + ")";
        return false;
    }
    // indexBytes is what finishing this RIFF would add with the new frame in it: the ix00 header
    // and 8 bytes per entry, plus, for the first RIFF, an idx1 header of 8 and 16 bytes per entry.
    const int64_t chunkBytes = 8 + Padded(size);
    const auto entries = static_cast<int64_t>(riffIndex_.size()) + 1;
    const int64_t indexBytes = kStandardIndexHeaderBytes + 8 * entries + (firstRiff_ ? 8 + 16 * entries : 0);
    // The first frame of a RIFF is written even past the limit, so a single oversized frame cannot
    // start one new RIFF after another.
    if (!riffIndex_.empty() && end_ + chunkBytes + indexBytes - riffStart_ > kRiffLimit) {
        // This keeps room for the super index entry of the RIFF about to open, which is added only
        // when Close finishes it.
        if (superIndex_.size() + 1 >= static_cast<std::size_t>(kSuperIndexEntries)) {
            error_ = "The video file has reached its largest size (" + path_ + ")";
            return false;
        }
        if (!riffOpen_ || !FinishRiff() || !StartRiff(false))
            return false;
    }
    const int64_t chunkStart = end_;
    const uint32_t header[2] = {frameChunkId_, static_cast<uint32_t>(size)};
    const uint8_t pad = 0;
    if (!WriteAt(chunkStart, header, sizeof header) || !WriteAt(chunkStart + 8, data, size) ||
        ((size & 1) != 0 && !WriteAt(chunkStart + 8 + static_cast<int64_t>(size), &pad, 1))) {
        return false; // end_ stays before the partial chunk; Close() cuts it off
    }
    // Entry offsets are relative to the current RIFF start; maxChunkBytes_ feeds the header's
    // buffer size and byte rate.
    end_ = chunkStart + chunkBytes;
    riffIndex_.push_back(
        {static_cast<uint32_t>(chunkStart - riffStart_), static_cast<uint32_t>(size), keyFrame});
    maxChunkBytes_ = std::max(maxChunkBytes_, static_cast<uint32_t>(size));
    ++totalFrames_;
    return true;
}

bool AviRiffWriter::Close() {
    // On a writer that is already closed, this only reports whether an earlier failure left an
    // error.
    if (fd_ < 0)
        return error_.empty();
    bool ok = !riffOpen_ || FinishRiff();
    const std::vector<uint8_t> header = BuildHeader();
    // The steps after a failure still run; failures of ftruncate and close are recorded only if
    // nothing failed before them.
    ok = WriteAt(12, header.data(), header.size()) && ok;
    // Cuts off a frame chunk a failed write left half-written.
    if (::ftruncate(fd_, end_) != 0 && ok) {
        Fail("Cannot set the length of the video file");
        ok = false;
    }
    if (::close(fd_) != 0 && ok) {
        Fail("Cannot close the video file");
        ok = false;
    }
    fd_ = -1;
    return ok;
}

bool AviRiffWriter::WriteAt(int64_t offset, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    while (size > 0) {
        // pwrite at an explicit offset serves both patching earlier size fields and appending; a
        // short write continues from where it stopped, and EINTR retries.
        const ssize_t written = ::pwrite(fd_, bytes, size, offset);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            if (written == 0)
                errno = EIO;
            Fail("Cannot write the video file");
            return false;
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
        offset += written;
    }
    return true;
}

bool AviRiffWriter::Append(const std::vector<uint8_t>& bytes) {
    if (!WriteAt(end_, bytes.data(), bytes.size()))
        return false;
    end_ += static_cast<int64_t>(bytes.size());
    return true;
}

void AviRiffWriter::Fail(const std::string& what) {
    // errno is read here, so this must be called before anything else can change it.
    error_ = what + ": " + std::strerror(errno) + " (" + path_ + ")";
}

} // namespace review
