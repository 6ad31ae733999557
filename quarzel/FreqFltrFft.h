// Two-dimensional discrete Fourier transform of the planes of a spectrum record,
// run on FFTW in single precision.
//
// Conventions (those of the library's radix-2 transform): direction -1 is the
// forward transform, X[k] = sum x[n] exp(-2 pi i k n / N), left unscaled;
// direction 1 is the inverse, exp(+...), divided by the length of each
// dimension, so a forward then inverse pair returns the input.
//
// Threading: transformPlanes may be called from any thread at the same time. Each
// call makes its own FFTW plan, runs it and destroys it before it returns, so no plan
// outlives a call. FFTW's planner is one per process and not thread-safe: making and
// destroying plans is serialised under one lock of the library, and only running a
// plan happens in parallel. What a caller that also uses FFTW must know is in
// Quarzel.h.
#pragma once

#include <cstdint>
#include <span>

namespace quarzel {

// One complex plane: `rows` row pointers to the real parts and to the imaginary parts.
struct PlanePair {
    float** re;
    float** im;
};

// Transforms every plane pair (each rows x cols) in place. `direction` must be -1 or 1.
// Throws std::bad_alloc when memory runs out; the planes are then unchanged.
void transformPlanes(std::span<const PlanePair> planes, int32_t rows, int32_t cols, int32_t direction);

// FFTW plans of the library that exist at this moment: 0 whenever no transform is
// running. For tests.
int32_t liveFftPlanCount();

} // namespace quarzel
