#pragma once
// What the settings store needs from the video memory manager: the view
// segment (slot 0) built from the settings record and copied back into it,
// the video mode, and the resets that follow new defaults. The video memory
// manager implements it; the settings store and its commands hold a reference.
//
// Threading: main thread only.

#include <cstdint>

#include "common/link/CameraSettingsRecord.h"
#include "common/link/LinkConstants.h"
#include "common/link/SegmentControlRecord.h"

namespace brisa {

class IViewSegment {
public:
    using Record = kestryl::link::SegmentControlRecord;

    virtual ~IViewSegment() = default;

    // Slot numbers: 0 the view segment, then the recording segments.
    static constexpr bool validSlotNumber(int seg) {
        return seg >= kestryl::link::kViewSegment && seg <= kestryl::link::kMaxRecordingSegment;
    }
    // The record of a valid slot number.
    virtual const Record& slot(int seg) const = 0;

    // Slot 0 as the defaults make it, and slot 0 reset to that.
    virtual Record slot0Defaults() const = 0;
    virtual void resetSlot0() = 0;
    // Slot 0 from the record's view fields; at power-on also the memory
    // layout and every slot cleared.
    virtual void loadSlot0FromSettings(const kestryl::link::CameraSettingsRecord& record, bool powerOn) = 0;
    // Applies a slot's capture settings to the image and memory FPGAs.
    virtual void applySlot(int seg) = 0;

    // Video mode 0..2 (other values count as 0).
    virtual void applyVideoMode(int mode) = 0;
    virtual int videoMode() const = 0;

    // Segments including the view segment (kept in the record as well).
    virtual uint32_t segmentCounter() const = 0;

    // Fresh segment control (new defaults) and a cleared reference frame
    // (changed sensor).
    virtual void initSegControl() = 0;
    virtual void clearReferenceFrame() = 0;
};

} // namespace brisa
