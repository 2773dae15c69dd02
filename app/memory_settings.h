// Allocator settings for the window, which holds one large text at a time.
#pragma once

namespace quarvel::app {

// Blocks of a megabyte and more get pages of their own, which go back to
// the system when the block is freed. glibc otherwise raises that limit to
// the largest block freed so far (up to 32 MB): after the first large text,
// the copies and lists of the next load and analysis come from the heap,
// whose freed parts the process keeps, and the peak grows by their size.
void ReturnLargeBlocks();

}  // namespace quarvel::app
