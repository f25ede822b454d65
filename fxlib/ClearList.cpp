/*
 * Works through a fixed queue of memory regions, zeroing them in order under a budget of floats
 * per call. The regions are borrowed, so they must stay valid until they are cleared or the list
 * is reset.
 */
#include "fxlib/ClearList.h"

#include <cstring>

void ClearListReset(ClearList* list)
{
    list->count = 0;
    list->next = 0;
    list->done = 0;
}

void ClearListAdd(ClearList* list, float* data, uint64_t count)
{
    if (data == nullptr || count == 0)
        return;
    // Finished regions keep their slots until the whole list has drained.
    if (list->count >= ClearList::kCapacity)
    {
        std::memset(data, 0, count * sizeof(float));
        return;
    }
    list->regions[list->count++] = ClearList::Region{data, count};
}

// With regions of 100 and 50 floats, a budget of 120 clears the first and 20 of the second,
// leaving next at 1 and done at 20.
void ClearListRun(ClearList* list, uint64_t floats)
{
    while (floats > 0 && list->next < list->count)
    {
        const ClearList::Region& r = list->regions[list->next];
        const uint64_t left = r.count - list->done;
        const uint64_t m = left < floats ? left : floats;
        std::memset(r.data + list->done, 0, m * sizeof(float));
        list->done += m;
        floats -= m;
        if (list->done == r.count)
        {
            ++list->next;
            list->done = 0;
        }
    }
    if (list->next >= list->count)
        ClearListReset(list);
}

void ClearListFinish(ClearList* list)
{
    ClearListRun(list, ~static_cast<uint64_t>(0));
}

bool ClearListPending(const ClearList* list)
{
    return list->next < list->count;
}

uint64_t ClearListRemaining(const ClearList* list)
{
    uint64_t n = 0;
    for (int i = list->next; i < list->count; ++i)
        n += list->regions[i].count;
    return n - (list->next < list->count ? list->done : 0);
}
