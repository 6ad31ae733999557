#pragma once
// Marks a per-pixel row loop for an AVX2 clone that the loader picks when the processor has it;
// the baseline clone runs elsewhere. Only the lane width changes: integer results are identical
// and float operations stay single IEEE operations without fused multiply-add (AVX2 does not
// imply FMA, and these files compile with -ffp-contract=off), so every output bit is the same.

#if defined(__x86_64__) && !defined(KESTRYL_NO_CLONES)
#define DISPLAY_HOT_LOOP __attribute__((target_clones("avx2", "default")))
#else
#define DISPLAY_HOT_LOOP
#endif
