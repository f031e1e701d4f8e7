#pragma once

namespace bw {

// Ending the program at once: no further handler and no window's close action
// may run afterwards. The real one never returns; a test double records the
// call and returns, so callers must stop on their own after calling it.
class ProcessControl {
public:
    virtual ~ProcessControl() = default;
    virtual void endNow(int code) = 0;
};

class RealProcessControl final : public ProcessControl {
public:
    [[noreturn]] void endNow(int code) override;
};

// Keeps the process's memory, where keys and passwords are held, out of core
// dumps and out of reach of other processes of the same user that would read
// it (ptrace, /proc/<pid>/mem). Call first thing in main(), before any secret
// is read. False when the system refused it.
bool forbidCoreDumps();

} // namespace bw
