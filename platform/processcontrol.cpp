#include "platform/processcontrol.h"

#include <cstdio>
#include <unistd.h>

namespace bw {

void RealProcessControl::endNow(int code) {
    std::fflush(nullptr);
    // _exit, not exit: no destructor, no window close handler, nothing queued runs.
    ::_exit(code);
}

} // namespace bw
