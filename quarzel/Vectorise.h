// Marks the innermost pixel loops for an AVX2 clone that the loader picks when the
// processor has it (the baseline clone runs elsewhere). Only lane width changes:
// integer results are identical and float operations stay IEEE single operations,
// with no fused multiply-add (AVX2 does not imply FMA, and contraction is off in
// ISO C++ mode).
#pragma once

#if defined(__x86_64__) && !defined(QRZL_NO_CLONES)
#define QRZL_HOT_LOOP __attribute__((target_clones("avx2", "default")))
#else
#define QRZL_HOT_LOOP
#endif
