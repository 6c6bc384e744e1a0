/* The public header compiles as C for a 32-bit target, where its
 * static assertions check the select handle's offsets. */
#include "nvdxl32.h"
