#pragma once

// Sorted breakpoint tables read with linear interpolation in either direction.
// The decay models map decay times to loop gains and back through them, and the
// meters map levels to positions and back.

struct XYPoint
{
    float x;
    float y;
};

struct XYTable
{
    const XYPoint* points; // null: the identity mapping
    int count;             // at least 1 when points is set
};

// y for x; x must ascend. Clamps to the end values outside the table.
float XYTableLookup(const XYTable* table, float x);

// x for y; y must ascend. Clamps to the end values outside the table.
float XYTableLookupInverse(const XYTable* table, float y);
