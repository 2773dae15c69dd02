#include "app/memory_settings.h"

#include <cstdlib>  // defines __GLIBC__ where the C library is glibc

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace quarvel::app {

void ReturnLargeBlocks() {
#if defined(__GLIBC__)
  // A fixed threshold also ends the raising.
  mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
#endif
}

}  // namespace quarvel::app
