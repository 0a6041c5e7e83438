// What the model may include.
#include <vector>

#include "platform/common/profile.h"
#include "platform/host/host_files.h"
#include "platform/machine/memory.h"
#include "platform/platform.h"
