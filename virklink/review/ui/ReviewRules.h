#pragma once
// The rules of review and playback that need no window: the play timer's next frame, the same-time
// frame of another item, the "Sub Sampled" rule and the texts of the information panel. The
// window part (TReviewWorkflow) applies them to the slider and the items.

#include <QColor>
#include <QString>

#include <cstdint>
#include <optional>

// Play states: 0 stopped, 1 forwards, 2 forwards in a loop, -1 backwards, -2 backwards in a loop.
enum TPlayState : int {
    psLoopBackwards = -2,
    psBackwards = -1,
    psStopped = 0,
    psForwards = 1,
    psLoopForwards = 2
};

// One tick of the play timer: where the slider goes next and whether playback ends there.
struct TPlayMove {
    int frame = 0;
    bool stop = false;
};
// `current` is the frame shown, `frames` how far one tick moves (play step x 2 in pair mode),
// markIn..markOut the marked range. Reaching a mark without looping stops on that mark; looping
// continues at the other mark. A frame outside the marks on the side playback moves away from
// (before mark-in when playing forwards, after mark-out backwards) starts at the nearer mark
// instead of stopping there: playback must show the marked range, not end before it began.
TPlayMove NextPlayFrame(int state, int current, int frames, int markIn, int markOut);

// The play timer interval for a play rate (frames per second): round(1000 / rate) for rates
// above 1; none (the interval stays) otherwise.
std::optional<int> PlayIntervalForRate(int rate);

// The frame of another item recorded at the same time as `frame` of the current item:
// round(frame / rate x otherRate) with the time in single precision; 0 when the current rate is 0.
int SameTimeFrame(int frame, int rate, int otherRate);

// More than this many frames in the marked range check and lock the wave inserter's
// "Sub Sampled" choice (its graphs show one sample per frame then).
constexpr int kSubSampleLimit = 5000;
// `first`..`last` inclusive.
bool SubSampledLocked(int first, int last);

// ---- the information panel ("Info" group) --------------------------------------------------------

enum class TInfoKind { VirkCamera, GenieCamera, OptronisCamera, RecordingFile };

struct TInfoInput {
    TInfoKind kind = TInfoKind::RecordingFile;
    // VIRK, Optronis and files: the AOI (or frame) size. Genie: the AOI's edges.
    int width = 0, height = 0;
    int aoiLeft = 0, aoiTop = 0, aoiRight = 0, aoiBottom = 0;
    bool customAoi = false;
    int upscaleCode = 0; // 1..4 a fixed output size, 11..14 a factor, else none
    int capacity = 0;    // frames the segment / buffers / camera can hold
    int fps = 0;
    bool recordLimit = false;       // Optronis: a record limit is set
    int saveStart = 0, saveEnd = 0; // files: the download range
};

struct TInfoTexts {
    QString imageSize;
    QString availFrames;
    QString availTimeS;
    QString availTimeMs;
    std::optional<QColor> framesColour; // Optronis: lime / yellow
};

TInfoTexts InfoPanelTexts(const TInfoInput& input);
// The "Image Size" text of an upscaling code over a frame of width x height; empty for no code.
QString UpscaledSizeText(int code, int width, int height);
