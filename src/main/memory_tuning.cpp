/*
 * Sets glibc malloc's mmap, trim and top-pad thresholds through mallopt.
 */
#include "main/memory_tuning.hpp"

#include <malloc.h>

void keep_freed_memory() {
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  mallopt(M_TOP_PAD, 256 << 20);
}
