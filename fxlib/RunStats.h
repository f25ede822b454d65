#pragma once
#include <cstdint>

// Reads the high-resolution clock, in seconds. Only differences between two
// readings are meaningful.
double FxTimeNow();

// Running statistics of a series of samples (block times, block lengths).
// All fields zero when created; the owner zero-fills it.
struct RunStats
{
    double min;
    double max;
    double sum;
    double first;    // the first sample
    double sumDev;   // sum of the deviations from 'first'
    double sumSqDev; // sum of their squares
    int64_t count;
};

// Adds one sample; returns the new count.
int64_t RunStatsAdd(RunStats* s, double x);
