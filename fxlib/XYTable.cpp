#include "fxlib/XYTable.h"

namespace
{
// One lookup for both directions: 'key' selects the searched coordinate of a
// point, 'value' the interpolated one.
template <typename Key, typename Value>
float LookupImpl(const XYTable* table, float in, Key key, Value value)
{
    if (table == nullptr || table->points == nullptr || table->count < 1)
        return in;

    const XYPoint* p = table->points;
    const int last = table->count - 1;
    if (in <= key(p[0]))
        return value(p[0]);
    if (in >= key(p[last]))
        return value(p[last]);

    // Here key(p[lo]) <= in < key(p[hi]) holds throughout, so the two keys
    // bracketing the argument always differ.
    int lo = 0;
    int hi = last;
    while (lo + 1 < hi)
    {
        const int mid = (lo + hi) / 2;
        if (key(p[mid]) <= in)
            lo = mid;
        else
            hi = mid;
    }
    const float k0 = key(p[lo]);
    const float k1 = key(p[hi]);
    const float v0 = value(p[lo]);
    const float v1 = value(p[hi]);
    return v0 + (v1 - v0) / (k1 - k0) * (in - k0);
}

float PointX(const XYPoint& p) { return p.x; }
float PointY(const XYPoint& p) { return p.y; }
} // namespace

float XYTableLookup(const XYTable* table, float x)
{
    return LookupImpl(table, x, PointX, PointY);
}

float XYTableLookupInverse(const XYTable* table, float y)
{
    return LookupImpl(table, y, PointY, PointX);
}
