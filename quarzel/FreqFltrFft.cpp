#include "quarzel/FreqFltrFft.h"

#include <fftw3.h>

#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <tuple>

namespace quarzel {
namespace {

struct FftwBufferDeleter {
    void operator()(fftwf_complex* buffer) const noexcept { fftwf_free(buffer); }
};
using FftwBuffer = std::unique_ptr<fftwf_complex, FftwBufferDeleter>;

FftwBuffer allocateBuffer(size_t elements) {
    FftwBuffer buffer(fftwf_alloc_complex(elements));
    if (!buffer) throw std::bad_alloc();
    return buffer;
}

// Plans cached per size and direction. FFTW's planner is not re-entrant, so plans are
// made under one lock; a plan, once made, is only executed, which FFTW allows from
// many threads at once. Measured plans cost a fraction of a second once per size and
// run several times faster than estimated ones on the library's large spectra.
class PlanCache {
public:
    PlanCache() = default;
    PlanCache(const PlanCache&) = delete;
    PlanCache& operator=(const PlanCache&) = delete;
    ~PlanCache() {
        for (auto& entry : plans_) fftwf_destroy_plan(entry.second);
    }

    fftwf_plan get(int32_t rows, int32_t cols, int sign) {
        std::lock_guard<std::mutex> lock(mutex_);
        const Key key{rows, cols, sign};
        if (auto found = plans_.find(key); found != plans_.end()) return found->second;
        // Measuring overwrites its arrays, so plans are made on a scratch buffer of the
        // same alignment as the buffers they later run on.
        FftwBuffer scratch = allocateBuffer(static_cast<size_t>(rows) * static_cast<size_t>(cols));
        fftwf_set_timelimit(kPlanningSecondsLimit);
        fftwf_plan plan = fftwf_plan_dft_2d(rows, cols, scratch.get(), scratch.get(), sign, FFTW_MEASURE);
        if (plan == nullptr) throw std::bad_alloc();
        plans_.emplace(key, plan);
        return plan;
    }

private:
    using Key = std::tuple<int32_t, int32_t, int>;
    static constexpr double kPlanningSecondsLimit = 2.0;

    std::mutex mutex_;
    std::map<Key, fftwf_plan> plans_;
};

PlanCache& planCache() {
    static PlanCache cache;
    return cache;
}

}  // namespace

void transformPlanes(std::span<const PlanePair> planes, int32_t rows, int32_t cols, int32_t direction) {
    if (rows <= 0 || cols <= 0 || planes.empty()) return;
    const int sign = direction < 0 ? FFTW_FORWARD : FFTW_BACKWARD;
    fftwf_plan plan = planCache().get(rows, cols, sign);
    FftwBuffer buffer = allocateBuffer(static_cast<size_t>(rows) * static_cast<size_t>(cols));
    // FFTW's backward transform is unscaled; the library's inverse divides by the
    // length of each dimension (exact for the power-of-two sizes of a padded spectrum).
    const float scale = sign == FFTW_BACKWARD ? 1.0f / (static_cast<float>(rows) * static_cast<float>(cols)) : 1.0f;

    for (const PlanePair& plane : planes) {
        fftwf_complex* data = buffer.get();
        for (int32_t r = 0; r < rows; ++r) {
            const float* re = plane.re[r];
            const float* im = plane.im[r];
            fftwf_complex* out = data + static_cast<size_t>(r) * static_cast<size_t>(cols);
            for (int32_t c = 0; c < cols; ++c) {
                out[c][0] = re[c];
                out[c][1] = im[c];
            }
        }
        fftwf_execute_dft(plan, data, data);
        for (int32_t r = 0; r < rows; ++r) {
            float* re = plane.re[r];
            float* im = plane.im[r];
            const fftwf_complex* in = data + static_cast<size_t>(r) * static_cast<size_t>(cols);
            for (int32_t c = 0; c < cols; ++c) {
                re[c] = in[c][0] * scale;
                im[c] = in[c][1] * scale;
            }
        }
    }
}

}  // namespace quarzel
