#pragma once

// The slow LFO of the late algorithms and the modulated read offset it drives.
//
// The LFO advances once per internal block (about 350 blocks per second) through
// a 256-entry table of (value, delta) pairs, interpolating linearly inside an
// entry. Its output 0..1, scaled by the algorithm's modulation depth in samples,
// becomes an integer offset and a fraction: the modulated copy of the tank then
// reads R[base + offset] * fracInv + R[base + offsetNext] * frac.

struct LfoTablePair
{
    float value; // v_i
    float delta; // v_(i+1 mod 256) - v_i
};

// 0.5 + 0.5 sin(2 pi i / 256) and 0.5 + 0.5 cos(2 pi i / 256), with their deltas,
// each rounded to six decimal places.
extern const LfoTablePair LfoSineTable[256];
extern const LfoTablePair LfoCosineTable[256];

struct LateLfo
{
    float value;               // last output, 0..1
    float rate;                // Hz
    float blockRate;           // nominal internal blocks per second (350)
    float step;                // phase increment per block: rate * tableLenF / blockRate
    float phase;               // 0 <= phase < 256
    const LfoTablePair* table; // 256 pairs
    int tableLen;              // 256
    float tableLenF;           // 256.0
};

struct LfoTap
{
    float frac;     // fractional part of depth * value
    float fracInv;  // 1 - frac
    int offset;     // trunc(depth * value)
    int offsetNext; // offset + 1
};

// Rate 1 Hz, 350 blocks per second, phase 0, value := the table's first value.
inline void LateLfoInit(LateLfo* lfo, const LfoTablePair* table)
{
    lfo->rate = 1.0f;
    lfo->blockRate = 350.0f;
    lfo->tableLen = 256;
    lfo->tableLenF = 256.0f;
    lfo->step = lfo->rate * lfo->tableLenF / lfo->blockRate;
    lfo->phase = 0.0f;
    lfo->table = table;
    lfo->value = table[0].value;
}

// rate := hz; step := hz * 256 / 350 (single precision, left to right).
inline void LateLfoSetRate(LateLfo* lfo, float hz)
{
    lfo->rate = hz;
    lfo->step = hz * lfo->tableLenF / lfo->blockRate;
}

// One block's advance of the LFO, then the read offset for a modulation depth
// of 'depth' samples. Called at the start of every internal block.
inline void LateLfoStartBlock(LateLfo* lfo, LfoTap* tap, int depth)
{
    lfo->phase = lfo->phase + lfo->step;
    if (lfo->phase >= lfo->tableLenF)
        lfo->phase = lfo->phase - lfo->tableLenF;

    const int i = static_cast<int>(lfo->phase);
    const LfoTablePair& e = lfo->table[i];
    lfo->value = (lfo->phase - static_cast<float>(i)) * e.delta + e.value;

    const float x = static_cast<float>(depth) * lfo->value;
    tap->offset = static_cast<int>(x);
    tap->offsetNext = tap->offset + 1;
    tap->frac = x - static_cast<float>(tap->offset);
    tap->fracInv = 1.0f - tap->frac;
}
