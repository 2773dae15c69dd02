// Allocator settings for a process that analyses many texts in a row.
#pragma once

namespace quarvel {

// Keeps memory that an analysis freed inside the process for the next one,
// instead of handing blocks of a few hundred kilobytes and more back to the
// system and taking fresh (page-faulting) ones for every file. Costs no
// peak memory: the peak is reached within one analysis either way.
void ReuseFreedMemory();

}  // namespace quarvel
