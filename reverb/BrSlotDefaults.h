#pragma once
// A parameter slot as the reverb's objects default-construct it before they
// name and register it: value, default and target 0.5, range 0..1, empty
// name, no apply function, no owner, not dirty.

#include <atomic>

#include "fxlib/Fx.h"

inline void BrSlotDefaults(FxParam* p)
{
    p->value = 0.5f;
    p->name = "";
    p->min = 0.0f;
    p->max = 1.0f;
    p->defaultValue = 0.5f;
    p->apply = nullptr;
    p->owner = nullptr;
    p->target.store(0.5f, std::memory_order_relaxed);
    p->dirty.store(0, std::memory_order_relaxed);
}
