// Placeholder exports until the collector lands.
#include "collector/dustfile.h"

extern "C" int16_t GETFILES(const DustHostServices*, void*, const void*, void*, const void*, void*, void*,
                            int16_t StartCount, uint64_t*) {
  return StartCount;
}
extern "C" void CANCELGETFILES(void) {}
