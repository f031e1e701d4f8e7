/*
 * Lets callers sound a beep without knowing what makes it.
 */
#pragma once

namespace bw {

class Beeper {
public:
    virtual ~Beeper() = default;
    virtual void beep() = 0;
};

} // namespace bw
