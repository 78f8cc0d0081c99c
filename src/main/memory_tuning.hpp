#pragma once

// Tells the C library's allocator to keep the memory the program and the
// graphics driver free instead of returning it to the system: blocks up to
// 32 MiB come from the heap, and the heap is neither trimmed below 1 GiB nor
// grown by less than 256 MiB. Freed pages are then handed out again, so a
// frame or a second model load does not pay for fresh pages (first-touch
// page faults and the kernel's zero-fill). Called once, first thing at start.
void keep_freed_memory();
