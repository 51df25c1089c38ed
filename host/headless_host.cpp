#include "host/headless_host.h"
