// The library's entry. On the design environment's own platform the application framework
// initialises the library through its module object when the host loads it; on this system the
// dynamic loader does that work, and the module has nothing of its own to do.
#include "LAModule.h"

extern "C" QUILLMARK_API const char* quillmarkVersion() {
  return QUILLMARK_VERSION;
}
