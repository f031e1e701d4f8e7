#include "platform/doubles/doubles.h"
