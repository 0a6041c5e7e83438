#include "programs/bad/bad.h"
#include "platform/card/lcd.h"
#include "platform/host/terminal.h"
#include "platform/host/host_clock.h"
#include <thread>
