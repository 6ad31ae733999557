#pragma once
// The part of the settings record the video memory manager works with: it
// reads the video memory size and the default segment with its size, and
// keeps the segment counter up to date; and whether that record was lost.
// The settings store implements it.
//
// Threading: main thread only.

#include <cstdint>

namespace brisa {

class ISegmentSettings {
public:
    virtual ~ISegmentSettings() = default;

    // Size field of the record in GiB (videoMemoryBytes() interprets it).
    virtual int32_t videoMemorySizeGiB() const = 0;
    // True when the last load found no valid stored record and the record
    // holds the full defaults: the memory size it gives is a guess.
    virtual bool storedRecordLost() const = 0;
    // Segment armed by the automatic selection; 0xFFFF picks the first free one.
    virtual int defaultSegment() const = 0;
    // Frames of a segment the automatic selection creates (0: reuse).
    virtual int32_t defaultSegmentSize() const = 0;
    // Segments including the view segment, after every change.
    virtual void setSegmentCounter(uint32_t counter) = 0;
};

} // namespace brisa
