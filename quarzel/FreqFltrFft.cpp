#include "quarzel/FreqFltrFft.h"

#include <fftw3.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <new>
#include <type_traits>

namespace quarzel {
namespace {

struct FftwBufferDeleter {
    void operator()(fftwf_complex* buffer) const noexcept { fftwf_free(buffer); }
};
using FftwBuffer = std::unique_ptr<fftwf_complex, FftwBufferDeleter>;

FftwBuffer allocateBuffer(size_t elements) {
    FftwBuffer buffer(fftwf_alloc_complex(elements));
    if (!buffer)
        throw std::bad_alloc();
    return buffer;
}

// FFTW's planner is one per process and not re-entrant: plans are made and destroyed
// under this lock. Running a plan needs no lock.
std::mutex plannerMutex;
std::atomic<int32_t> livePlans{0};

// Measured plans run several times faster than estimated ones on the library's large
// spectra. Measuring a new size costs up to this long once; FFTW keeps what it learnt
// (its wisdom), so planning the same size again takes a fraction of a millisecond.
constexpr double kPlanningSecondsLimit = 2.0;

struct PlanDeleter {
    void operator()(fftwf_plan plan) const noexcept {
        std::lock_guard<std::mutex> lock(plannerMutex);
        fftwf_destroy_plan(plan);
        --livePlans;
    }
};
using Plan = std::unique_ptr<std::remove_pointer_t<fftwf_plan>, PlanDeleter>;

// A plan for this very buffer, so that it matches the buffer's alignment. Measuring
// overwrites the buffer: plan before loading data.
Plan makePlan(int32_t rows, int32_t cols, int sign, fftwf_complex* buffer) {
    std::lock_guard<std::mutex> lock(plannerMutex);
    // The time limit is a setting of the process-wide planner: set for the library's
    // planning only, then back to FFTW's default.
    fftwf_set_timelimit(kPlanningSecondsLimit);
    fftwf_plan plan = fftwf_plan_dft_2d(rows, cols, buffer, buffer, sign, FFTW_MEASURE);
    fftwf_set_timelimit(FFTW_NO_TIMELIMIT);
    if (plan == nullptr)
        throw std::bad_alloc();
    ++livePlans;
    return Plan(plan);
}

} // namespace

void transformPlanes(std::span<const PlanePair> planes, int32_t rows, int32_t cols, int32_t direction) {
    if (rows <= 0 || cols <= 0 || planes.empty())
        return;
    const int sign = direction < 0 ? FFTW_FORWARD : FFTW_BACKWARD;
    FftwBuffer buffer = allocateBuffer(static_cast<size_t>(rows) * static_cast<size_t>(cols));
    const Plan plan = makePlan(rows, cols, sign, buffer.get());
    // FFTW's backward transform is unscaled; the library's inverse divides by the
    // length of each dimension (exact for the power-of-two sizes of a padded spectrum).
    const float scale =
        sign == FFTW_BACKWARD ? 1.0f / (static_cast<float>(rows) * static_cast<float>(cols)) : 1.0f;

    fftwf_complex* data = buffer.get();
    for (const PlanePair& plane : planes) {
        for (int32_t r = 0; r < rows; ++r) {
            const float* re = plane.re[r];
            const float* im = plane.im[r];
            fftwf_complex* out = data + static_cast<size_t>(r) * static_cast<size_t>(cols);
            for (int32_t c = 0; c < cols; ++c) {
                out[c][0] = re[c];
                out[c][1] = im[c];
            }
        }
        fftwf_execute(plan.get());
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

int32_t liveFftPlanCount() {
    return livePlans.load();
}

} // namespace quarzel
