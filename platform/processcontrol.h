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

} // namespace bw
