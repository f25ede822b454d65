// The factory presets: 69 rows of plain values in parameter order.
//
//  0 Enable          1 ReflType        2 ReflSize        3 EDamp LoFreq    4 EDamp LoGain
//  5 EDamp MidGain   6 EDamp HiFreq    7 EDamp HiGain    8 Late Alg        9 Late Decay
// 10 Late Size      11 LDamp LoFreq   12 LDamp LoScale  13 LDamp MidScale 14 LDamp HiFreq
// 15 LDamp HiScale  16 Env Enable     17 Env Thresh     18 Env Attack     19 Env Hold
// 20 Env Release    21 Dry Delay      22 Wet Delay      23 Wet Mix        24 Late Mix
// 25 Output Gain    26 Diffusion
//
// Reflection patterns: 0 Anechoic, 1 Hall1, 2 Hall2, 3 Cathedral, 4 Nightclub,
// 5 Room1, 6 Room2, 7 Chamber1, 8 Chamber2, 9 Plate1, 10 Plate2, 11 Echo,
// 12 Ping-pong. Late Alg 0 is the hall, 1 the plate (which decays at most 30 s).
// A damping scale is the decay time of its band relative to the mid band:
// warm and dark rooms shorten the highs (hi scale below 1), bright ones do not.
//
// Designing a row, at 48 kHz: the diffuser delays the early path by a fixed
// 826 samples (17.2 ms), so an echo lands at its pattern time x ReflSize + Wet
// Delay + 17.2 ms (a doubler therefore takes the Anechoic pattern). The hall
// rings about 1.2 to 1.5 times Late Decay and not below about 1.1 s (less with
// a small Late Size); at short decays Late Size sets the ring (Late Decay 0.5
// rings 1.1 s at size 0.5, 3.4 s at 1.5), so a large but dead space takes its
// size from a long reflection pattern and Wet Delay. The hall's hi scale acts
// mainly on long decays, so short dark rooms get dark through the early
// shelves. Darker variants keep their wet level near their siblings' through
// Wet Mix. A gate cuts only with a short Env Release (30 to 50 ms): after the
// attack and hold the wet sound falls 30 dB in about 3.45 releases.
// tools/presetmeasure measures a row as it sounds; FactoryPresetSoundTest
// holds every row to its name.
#include "plugin/OvPluginInfo.h"

namespace
{
// clang-format off
const float kRow00[27] = { 1, 0, 1, 200, 0, 0, 2000, 0, 0, 2.5, 1, 200, 1, 1, 2000, 1, 0, -36, 1, 250, 50, 0, 0, 0.5, 0.5, 0, 0.5 }; // Default
const float kRow01[27] = { 1, 5, 0.6, 200, 0, 0, 2500, -7, 0, 0.6, 0.5, 250, 1.1, 1, 2000, 0.45, 0, -36, 1, 250, 50, 0, 2, 0.36, 0.35, 0, 0.6 }; // Warm Booth
const float kRow02[27] = { 1, 11, 0.5, 300, -6, 0, 8000, 0, 1, 0.8, 0.6, 300, 0.8, 1, 6000, 1.2, 0, -36, 1, 250, 50, 0, 25, 0.3, 0.15, 0, 0.05 }; // Bright Slapback
const float kRow03[27] = { 1, 0, 1, 200, 0, 0, 6000, -2, 0, 0.5, 0.5, 200, 1, 1, 4000, 0.7, 0, -36, 1, 250, 50, 0, 8, 0.4, 0.1, 0, 0 }; // Vocal Doubler
const float kRow04[27] = { 1, 5, 1.2, 200, 0, 0, 4000, -4, 0, 1, 0.75, 200, 1, 1, 3500, 0.8, 0, -36, 1, 250, 50, 0, 10, 0.32, 0.45, 0, 0.6 }; // Room
const float kRow05[27] = { 1, 6, 1, 180, -3, 0, 5000, -3, 0, 1, 0.7, 250, 0.8, 1, 4000, 0.8, 0, -36, 1, 250, 50, 0, 20, 0.25, 0.5, 0, 0.6 }; // Lead Vocal Room
const float kRow06[27] = { 1, 5, 0.6, 250, -4, 0, 8000, 0, 0, 0.7, 0.55, 250, 0.8, 1, 6000, 1.2, 0, -36, 1, 250, 50, 0, 2, 0.3, 0.4, 0, 0.7 }; // Small Bright Room
const float kRow07[27] = { 1, 6, 0.9, 250, -2, 0, 7000, 0, 0, 1.1, 0.8, 300, 0.9, 1, 5000, 1.1, 0, -36, 1, 250, 50, 0, 10, 0.3, 0.45, 0, 0.55 }; // Brassy Bright Room
const float kRow08[27] = { 1, 2, 1.5, 200, 0, 0, 2500, -9, 0, 0.5, 0.55, 200, 1, 1, 2000, 0.4, 0, -36, 1, 250, 50, 0, 30, 0.46, 0.3, 1, 0.8 }; // Huge Padded Room
const float kRow09[27] = { 1, 7, 1, 200, 0, 0, 4000, -3, 0, 1.6, 0.9, 200, 1, 1, 4000, 0.8, 0, -36, 1, 250, 50, 0, 10, 0.3, 0.55, 0, 0.7 }; // Chamber
const float kRow10[27] = { 1, 8, 1, 200, -3, 0, 9000, 0, 0, 1.8, 0.9, 300, 0.8, 1, 6000, 1.1, 0, -36, 1, 250, 50, 0, 15, 0.3, 0.55, 0, 0.65 }; // Bright Guitar Chamber
const float kRow11[27] = { 1, 8, 1.3, 150, 0, 0, 5000, -3, 0, 2.2, 1.1, 150, 1.2, 1, 4000, 0.8, 0, -36, 1, 250, 50, 0, 8, 0.35, 0.6, 0, 0.75 }; // Big Drum Chamber
const float kRow12[27] = { 1, 2, 1.1, 200, -3, 0, 5000, -3, 0, 1.9, 1, 250, 0.9, 1, 4500, 0.8, 0, -36, 1, 250, 50, 0, 25, 0.28, 0.55, 0, 0.6 }; // Vocal Stage
const float kRow13[27] = { 1, 3, 1.2, 200, 0, 0, 4000, -4, 0, 3.8, 1.25, 200, 1.1, 1, 3500, 0.7, 0, -36, 1, 250, 50, 0, 30, 0.4, 0.65, 0, 0.75 }; // Choir Loft
const float kRow14[27] = { 1, 7, 1.1, 250, -4, 0, 6000, -2, 1, 1.6, 0.9, 300, 0.7, 1, 5000, 0.9, 0, -36, 1, 250, 50, 0, 35, 0.25, 0.6, 0, 0.5 }; // Space for Metal Guitar
const float kRow15[27] = { 1, 3, 0.9, 200, 0, 0, 2500, -11, 0, 2.8, 1, 200, 1.2, 1, 2000, 0.45, 0, -36, 1, 250, 50, 0, 20, 0.42, 0.65, 0, 0.7 }; // Small Dark Church
const float kRow16[27] = { 1, 2, 1.1, 200, 0, 0, 4500, -4, 0, 1.6, 1, 200, 1.15, 1, 3500, 0.65, 0, -36, 1, 250, 50, 0, 12, 0.3, 0.6, 0, 0.75 }; // Concert Hall
const float kRow17[27] = { 1, 2, 0.8, 200, 0, 0, 5000, -3, 0, 1.5, 0.8, 200, 1, 1, 4000, 0.8, 0, -36, 1, 250, 50, 0, 12, 0.3, 0.55, 0, 0.65 }; // Small Hall
const float kRow18[27] = { 1, 1, 1.3, 200, 0, 0, 5000, -3, 0, 4, 0.5, 200, 1.2, 1, 4000, 0.9, 1, -45, 700, 1500, 1500, 0, 20, 0.38, 0.95, 0, 1 }; // Bloom Hall
const float kRow19[27] = { 1, 1, 1.1, 200, 0, 0, 4500, -4, 0, 1.3, 0.9, 250, 1.1, 1, 3500, 0.65, 0, -36, 1, 250, 50, 0, 20, 0.24, 0.55, 0, 0.65 }; // Opera Hall
const float kRow20[27] = { 1, 9, 1, 200, 0, 0, 6400.07, -3.04762, 1, 2.95306, 1, 200, 1, 1, 5960.14, 0.751217, 0, -36, 1, 250, 50, 0, 0, 0.3485, 0.5, 0, 0.5 }; // Drum plate
const float kRow21[27] = { 1, 10, 1, 200, 0, 0, 4000, -6, 1, 1.8, 0.9, 200, 1, 1, 3500, 0.6, 0, -36, 1, 250, 50, 0, 10, 0.25, 0.55, 0, 0.6 }; // Tame Plate
const float kRow22[27] = { 1, 9, 1, 250, -3, 0, 7000, -2, 1, 2.2, 1, 250, 0.8, 1, 5000, 0.9, 0, -36, 1, 250, 50, 0, 30, 0.28, 0.6, 0, 0.55 }; // Vocal Plate
const float kRow23[27] = { 1, 1, 1.3, 200, 0, 0, 8000, 0, 1, 3.5, 1.3, 200, 1, 1, 6000, 1.1, 1, -24, 1, 350, 30, 0, 10, 0.5, 0.6, 0, 0.7 }; // 80's Big Hair Snare
const float kRow24[27] = { 1, 6, 0.8, 120, 0, 0, 5000, -3, 0, 1.5, 0.8, 150, 1.2, 1, 3000, 0.8, 1, -24, 1, 120, 40, 0, 5, 0.45, 0.5, 0, 0.5 }; // Tight Gated Toms
const float kRow25[27] = { 1, 0, 0.5, 83.0973, 0, 0, 5550.46, -6.27692, 1, 1.25271, 0.5, 370.915, 0.543368, 1, 2852.02, 2.36198, 1, -12, 1, 9.06356, 123.959, 0, 15, 0.45, 0.5, 0, 0 }; // Shotgun Snare
const float kRow26[27] = { 1, 9, 1, 200, 0, 0, 7000, -2, 1, 2.5, 1, 200, 1, 1, 5000, 1, 1, -20, 1, 200, 60, 0, 0, 0.45, 0.6, 0, 0.5 }; // Gated plate
const float kRow27[27] = { 1, 10, 1.2, 200, 0, 0, 6000, -3, 1, 3, 1.2, 200, 1, 1, 5000, 0.9, 1, -40, 400, 100, 20, 0, 20, 0.5, 0.8, 0, 0.7 }; // Reverse Plate
const float kRow28[27] = { 1, 3, 1.5, 150, 0, -3, 2500, -12, 0, 6, 1.5, 150, 1.3, 1, 1800, 0.4, 0, -36, 1, 250, 50, 0, 60, 0.45, 0.7, 0, 0.85 }; // In the Cave
const float kRow29[27] = { 1, 1, 1.4, 300, -12, 0, 3000, -9, 0, 12, 1.5, 400, 0.5, 1, 2500, 0.5, 0, -36, 1, 250, 50, 0, 80, 0.5, 0.9, -1, 0.95 }; // Ghostly Ending
const float kRow30[27] = { 1, 3, 1.5, 200, 0, 0, 4000, -6, 0, 8, 1.5, 200, 1.2, 1, 3000, 0.7, 0, -36, 1, 250, 50, 0, 50, 0.45, 0.75, -1, 0.9 }; // Gigantic
const float kRow31[27] = { 1, 2, 1.5, 300, -9, 0, 2500, -12, 0, 20, 1.5, 300, 0.6, 1, 2000, 0.35, 0, -36, 1, 250, 50, 0, 120, 0.5, 0.95, -1, 1 }; // Trailing into the Mist
const float kRow32[27] = { 1, 1, 1.5, 200, -6, 0, 5000, -6, 0, 30, 1.5, 250, 0.8, 1, 3000, 0.6, 0, -36, 1, 250, 50, 0, 0, 0.7, 1, -1, 1 }; // Pad Generation
const float kRow33[27] = { 1, 11, 1.3, 200, 0, 0, 5000, -3, 0, 2, 1, 200, 1, 1, 4000, 0.8, 0, -36, 1, 250, 50, 0, 250, 0.35, 0.4, 0, 0.3 }; // Echo-verb
const float kRow34[27] = { 1, 12, 1.5, 300, -6, 0, 4000, -6, 1, 4, 1.2, 300, 0.7, 1, 3000, 0.6, 0, -36, 1, 250, 50, 0, 375, 0.45, 0.3, 0, 0.2 }; // Trippy Echoes
const float kRow35[27] = { 1, 12, 0.9, 300, -6, 0, 6000, -2, 1, 1.5, 0.8, 300, 0.7, 1, 5000, 0.9, 0, -36, 1, 250, 50, 0, 180, 0.35, 0.35, 0, 0.15 }; // Vox Splatter-Delay
const float kRow36[27] = { 1, 11, 0.5, 600, -12, 0, 1800, -12, 0, 0.8, 0.6, 600, 0.4, 1, 1500, 0.4, 0, -36, 1, 250, 50, 0, 55, 0.5, 0.15, 1, 0.05 }; // Filtered SlapDelay
const float kRow37[27] = { 1, 5, 0.5, 200, 0, 0, 10000, 0, 0, 0.5, 0.5, 200, 1, 1, 8000, 1.3, 0, -36, 1, 250, 50, 0, 0, 0.3, 0.3, 0, 0.7 }; // Tiny Room, Bright v4
const float kRow38[27] = { 1, 5, 0.5, 200, 0, 0, 2000, -9, 0, 0.5, 0.5, 200, 1.1, 1, 1500, 0.5, 0, -36, 1, 250, 50, 0, 0, 0.45, 0.3, 1, 0.7 }; // Tiny Room, Muffled v4
const float kRow39[27] = { 1, 6, 0.8, 200, 0, 0, 5000, -3, 0, 0.9, 0.7, 200, 1, 1, 4000, 0.85, 0, -36, 1, 250, 50, 0, 5, 0.25, 0.45, 0, 0.6 }; // Studio v4
const float kRow40[27] = { 1, 6, 0.8, 200, -2, 0, 9000, 0, 0, 0.9, 0.7, 250, 0.9, 1, 6500, 1.15, 0, -36, 1, 250, 50, 0, 5, 0.25, 0.45, 0, 0.6 }; // Studio, bright v4
const float kRow41[27] = { 1, 6, 0.8, 200, 0, 0, 3000, -8, 0, 1, 0.7, 200, 1.2, 1, 2500, 0.55, 0, -36, 1, 250, 50, 0, 5, 0.29, 0.45, 0, 0.6 }; // Studio, warm v4
const float kRow42[27] = { 1, 4, 1, 200, 0, 0, 5000, -3, 0, 1.4, 0.9, 200, 1.1, 1, 3500, 0.8, 0, -36, 1, 250, 50, 0, 12, 0.3, 0.5, 0, 0.55 }; // Nightclub v4
const float kRow43[27] = { 1, 4, 1, 200, -3, 0, 9000, 0, 0, 1.4, 0.9, 250, 0.9, 1, 6000, 1.1, 0, -36, 1, 250, 50, 0, 12, 0.3, 0.5, 0, 0.55 }; // Nightclub, bright v4
const float kRow44[27] = { 1, 4, 1, 200, 0, 0, 2800, -9, 0, 1.5, 0.9, 200, 1.25, 1, 2200, 0.5, 0, -36, 1, 250, 50, 0, 12, 0.35, 0.5, 0, 0.55 }; // Nightclub, warm v4
const float kRow45[27] = { 1, 1, 1.2, 200, 0, 0, 5000, -3, 0, 2.2, 1.2, 200, 1.1, 1, 4000, 0.75, 0, -36, 1, 250, 50, 0, 25, 0.3, 0.6, 0, 0.7 }; // Concert hall v4
const float kRow46[27] = { 1, 1, 1.2, 200, -2, 0, 10000, 0, 0, 2.2, 1.2, 250, 0.9, 1, 6500, 1.05, 0, -36, 1, 250, 50, 0, 25, 0.3, 0.6, 0, 0.7 }; // Concert hall, bright v4
const float kRow47[27] = { 1, 1, 1.2, 200, 0, 0, 3000, -8, 0, 2.4, 1.2, 200, 1.3, 1, 2500, 0.5, 0, -36, 1, 250, 50, 0, 25, 0.34, 0.6, 0, 0.7 }; // Concert hall, warm v4
const float kRow48[27] = { 1, 3, 1.5, 200, 0, 0, 4000, -5, 0, 5.5, 1.5, 200, 1.2, 1, 3000, 0.6, 0, -36, 1, 250, 50, 0, 45, 0.4, 0.75, 0, 0.85 }; // Cathedral v4
const float kRow49[27] = { 1, 3, 1.5, 200, -2, 0, 9000, -1, 0, 5.5, 1.5, 250, 1, 1, 6000, 0.95, 0, -36, 1, 250, 50, 0, 45, 0.4, 0.75, 0, 0.85 }; // Cathedral, bright v4
const float kRow50[27] = { 1, 11, 1.5, 300, -6, 0, 5000, -6, 0, 0.5, 0.6, 300, 0.8, 1, 3000, 0.5, 0, -36, 1, 250, 50, 0, 0, 0.3, 0.45, 0, 0.3 }; // Outdoor ambience v4
const float kRow51[27] = { 1, 7, 0.5, 200, 0, 0, 6000, -2, 1, 1.2, 0.5, 200, 1, 1, 5000, 1.2, 0, -36, 1, 250, 50, 0, 0, 0.35, 0.5, 0, 0.2 }; // Small resonant space v4
const float kRow52[27] = { 1, 11, 1.2, 400, -15, 0, 4000, -15, 0, 1.5, 1.2, 500, 0.5, 1, 3000, 0.5, 0, -36, 1, 250, 50, 0, 120, 0.35, 0.35, 0, 0.3 }; // PA System v4
const float kRow53[27] = { 1, 12, 1.2, 200, 0, 0, 7000, -2, 1, 1.8, 1, 200, 1, 1, 5000, 1, 0, -36, 1, 250, 50, 0, 30, 0.35, 0.35, 0, 0 }; // Scatter Verb v4
const float kRow54[27] = { 1, 6, 1, 300, 0, 0, 1500, -12, 0, 1.2, 0.9, 300, 1.5, 1, 1200, 0.4, 0, -36, 1, 250, 50, 0, 0, 0.5, 0.6, 1, 0.7 }; // Thud Verb v4
const float kRow55[27] = { 1, 3, 1.4, 150, 0, -4, 2000, -12, 0, 7, 1.4, 150, 1.6, 1, 1500, 0.4, 0, -36, 1, 250, 50, 0, 70, 0.45, 0.8, 0, 0.8 }; // Menace Verb v4
const float kRow56[27] = { 1, 1, 1.4, 200, 0, 0, 5000, -3, 0, 2.8, 1.4, 200, 1.1, 1, 4000, 0.75, 0, -36, 1, 250, 50, 0, 30, 0.32, 0.65, 0, 0.75 }; // Large Concert v4
const float kRow57[27] = { 1, 2, 1.1, 200, 0, 0, 7000, -1, 0, 2, 1.1, 200, 1, 1, 5000, 0.95, 0, -36, 1, 250, 50, 0, 18, 0.3, 0.55, 0, 0.6 }; // Live Hall v4
const float kRow58[27] = { 1, 1, 1.5, 200, 0, 0, 5000, -3, 0, 3.4, 1.5, 200, 1.15, 1, 4000, 0.7, 0, -36, 1, 250, 50, 0, 35, 0.35, 0.7, 0, 0.8 }; // Grand Hall v4
const float kRow59[27] = { 1, 8, 1.4, 200, 0, 0, 6000, -2, 0, 2.6, 1.3, 250, 0.9, 1, 5000, 1, 0, -36, 1, 250, 50, 0, 30, 0.35, 0.55, 0, 0.35 }; // Gymnasium v4
const float kRow60[27] = { 1, 5, 0.55, 200, 0, 0, 5000, -3, 0, 0.6, 0.5, 200, 1, 1, 4000, 0.85, 0, -36, 1, 250, 50, 0, 1, 0.3, 0.4, 0, 0.65 }; // Small room v4
const float kRow61[27] = { 1, 5, 0.6, 200, 0, 0, 10000, 0, 1, 1.3, 0.55, 200, 1, 1, 8000, 1.4, 0, -36, 1, 250, 50, 0, 0, 0.35, 0.5, 0, 0.3 }; // Bathroom v4
const float kRow62[27] = { 1, 7, 0.5, 300, -3, 0, 2500, -6, 1, 1.6, 0.5, 400, 0.6, 1.5, 2000, 0.6, 0, -36, 1, 250, 50, 0, 0, 0.4, 0.6, 0, 0.1 }; // Oil Drum v4
const float kRow63[27] = { 1, 11, 1.4, 200, 0, 0, 5000, -3, 0, 2.5, 1.1, 200, 1, 1, 4000, 0.8, 0, -36, 1, 250, 50, 0, 300, 0.35, 0.5, 0, 0.4 }; // Delay Verb v4
const float kRow64[27] = { 1, 6, 0.9, 200, 0, 0, 2000, -9, 0, 0.7, 0.6, 200, 1.2, 1, 1500, 0.45, 0, -36, 1, 250, 50, 0, 5, 0.45, 0.45, 0, 0.65 }; // Dark Room v4
const float kRow65[27] = { 1, 3, 1.2, 200, 0, 0, 3500, -5, 0, 3.8, 1.3, 200, 1.2, 1, 3000, 0.6, 0, -36, 1, 250, 50, 0, 35, 0.38, 0.7, 0, 0.8 }; // Church v4
const float kRow66[27] = { 1, 5, 1.4, 200, 0, 0, 5000, -3, 0, 1, 0.9, 200, 1, 1, 4000, 0.8, 0, -36, 1, 250, 50, 0, 14, 0.36, 0.55, 0, 0.6 }; // Medium Room v4
const float kRow67[27] = { 1, 12, 1.5, 300, -6, 0, 6000, -3, 1, 1, 0.8, 300, 0.8, 1, 5000, 1, 0, -36, 1, 250, 50, 0, 140, 0.35, 0.2, 0, 0.05 }; // Richochet v4
const float kRow68[27] = { 1, 11, 0.5, 200, 0, 0, 4000, -4, 0, 0.5, 0.5, 200, 1, 1, 3000, 0.7, 0, -36, 1, 250, 50, 0, 40, 0.3, 0.05, 0, 0 }; // Slapback Echo v4
// clang-format on
} // namespace

const OvFactoryPreset kBr6FactoryPresets[kBr6NumFactoryPresets] = {
    { "Default", kRow00 },
    { "Warm Booth", kRow01 },
    { "Bright Slapback", kRow02 },
    { "Vocal Doubler", kRow03 },
    { "Room", kRow04 },
    { "Lead Vocal Room", kRow05 },
    { "Small Bright Room", kRow06 },
    { "Brassy Bright Room", kRow07 },
    { "Huge Padded Room", kRow08 },
    { "Chamber", kRow09 },
    { "Bright Guitar Chamber", kRow10 },
    { "Big Drum Chamber", kRow11 },
    { "Vocal Stage", kRow12 },
    { "Choir Loft", kRow13 },
    { "Space for Metal Guitar", kRow14 },
    { "Small Dark Church", kRow15 },
    { "Concert Hall", kRow16 },
    { "Small Hall", kRow17 },
    { "Bloom Hall", kRow18 },
    { "Opera Hall", kRow19 },
    { "Drum plate", kRow20 },
    { "Tame Plate", kRow21 },
    { "Vocal Plate", kRow22 },
    { "80's Big Hair Snare", kRow23 },
    { "Tight Gated Toms", kRow24 },
    { "Shotgun Snare", kRow25 },
    { "Gated plate", kRow26 },
    { "Reverse Plate", kRow27 },
    { "In the Cave", kRow28 },
    { "Ghostly Ending", kRow29 },
    { "Gigantic", kRow30 },
    { "Trailing into the Mist", kRow31 },
    { "Pad Generation", kRow32 },
    { "Echo-verb", kRow33 },
    { "Trippy Echoes", kRow34 },
    { "Vox Splatter-Delay", kRow35 },
    { "Filtered SlapDelay", kRow36 },
    { "Tiny Room, Bright v4", kRow37 },
    { "Tiny Room, Muffled v4", kRow38 },
    { "Studio v4", kRow39 },
    { "Studio, bright v4", kRow40 },
    { "Studio, warm v4", kRow41 },
    { "Nightclub v4", kRow42 },
    { "Nightclub, bright v4", kRow43 },
    { "Nightclub, warm v4", kRow44 },
    { "Concert hall v4", kRow45 },
    { "Concert hall, bright v4", kRow46 },
    { "Concert hall, warm v4", kRow47 },
    { "Cathedral v4", kRow48 },
    { "Cathedral, bright v4", kRow49 },
    { "Outdoor ambience v4", kRow50 },
    { "Small resonant space v4", kRow51 },
    { "PA System v4", kRow52 },
    { "Scatter Verb v4", kRow53 },
    { "Thud Verb v4", kRow54 },
    { "Menace Verb v4", kRow55 },
    { "Large Concert v4", kRow56 },
    { "Live Hall v4", kRow57 },
    { "Grand Hall v4", kRow58 },
    { "Gymnasium v4", kRow59 },
    { "Small room v4", kRow60 },
    { "Bathroom v4", kRow61 },
    { "Oil Drum v4", kRow62 },
    { "Delay Verb v4", kRow63 },
    { "Dark Room v4", kRow64 },
    { "Church v4", kRow65 },
    { "Medium Room v4", kRow66 },
    { "Richochet v4", kRow67 },
    { "Slapback Echo v4", kRow68 },
};
