// How the window's process asks the C library for memory.
#pragma once

namespace quarvel::app {

// Every buffer of a megabyte or more (a text, the engine's copy of it, the
// tree's arrays) gets pages of its own and gives them back when it is freed.
// The GNU C library otherwise raises that limit after the first such buffer is
// freed, and later texts are then placed among the small blocks of the
// analysis, where what is freed stays resident: about 12 MiB more at the peak
// for 10 MB of generated PHP (quarvel_window_bench --memory). Call it once,
// before the first window; with another C library it does nothing.
void KeepLargeBuffersApart();

}  // namespace quarvel::app
