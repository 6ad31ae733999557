// Two-dimensional discrete Fourier transform of the planes of a spectrum record,
// run on FFTW in single precision.
//
// Conventions (those of the library's radix-2 transform): direction -1 is the
// forward transform, X[k] = sum x[n] exp(-2 pi i k n / N), left unscaled;
// direction 1 is the inverse, exp(+...), divided by the length of each
// dimension, so a forward then inverse pair returns the input.
//
// Threading: transformPlanes may be called from any thread at the same time.
// Plans are made once per (rows, cols, direction) under a process-wide lock and
// then executed on per-call buffers with FFTW's thread-safe new-array execute.
// FFTW's planner is process-wide: other code in the same process that makes FFTW
// plans on another thread at the same time must not race with the library.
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

}  // namespace quarzel
