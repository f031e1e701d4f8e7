#include "platform/processcontrol.h"

#include <cstdio>
#include <sys/prctl.h>
#include <unistd.h>

namespace bw {

bool forbidCoreDumps() {
    return ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0;
}

void RealProcessControl::endNow(int code) {
    std::fflush(nullptr);
    // _exit, not exit: no destructor, no window close handler, nothing queued runs.
    ::_exit(code);
}

} // namespace bw
