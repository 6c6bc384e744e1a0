// A module without a DllMain of its own, linked against one that has one.
#include "platform/module.h"

NV_EXPORT int DependentExport() { return 3; }
