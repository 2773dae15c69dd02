#include "app/allocator.h"

#if __has_include(<malloc.h>)
#include <malloc.h>
#endif

namespace quarvel::app {

void KeepLargeBuffersApart() {
#if defined(M_MMAP_THRESHOLD)
  // Setting the limit also keeps the library from moving it.
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
#endif
}

}  // namespace quarvel::app
