// The number of the run-time error a call raises, 0 when it raises none.
#pragma once

#include "core/runtime.h"

#include <functional>

inline int errorOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const dorvella::RuntimeError& e) {
        return e.number();
    }
    return 0;
}
