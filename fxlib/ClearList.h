#pragma once
// Memory that must read as zero before its owner next uses it, zero-filled a
// slice at a time: an owner whose output does not depend on the memory for a
// while (a chain switched off, a buffer put aside) lists it here and works the
// list off in every processing call, so that no single call zero-fills it all.
// Whatever is left is zero-filled at once by ClearListFinish before the memory
// is used again. Fixed capacity; nothing here allocates, locks or logs.

#include <cstdint>

struct ClearList
{
    static constexpr int kCapacity = 8;
    struct Region
    {
        float* data;
        uint64_t count; // floats
    };
    Region regions[kCapacity];
    int count;     // regions listed
    int next;      // first region not yet wholly zero
    uint64_t done; // floats of regions[next] already zero
};

// Empties the list (nothing pending).
void ClearListReset(ClearList* list);
// Lists count floats from data; a full list zero-fills the region at once.
void ClearListAdd(ClearList* list, float* data, uint64_t count);
// Zero-fills at most `floats` more of the listed memory, in listing order.
void ClearListRun(ClearList* list, uint64_t floats);
// Zero-fills everything still listed and empties the list.
void ClearListFinish(ClearList* list);
// True while listed memory is not yet all zero.
bool ClearListPending(const ClearList* list);
// Floats still to be zero-filled.
uint64_t ClearListRemaining(const ClearList* list);
