#pragma once
// The energy-decay relief: for ten bands from 20 Hz to 20 kHz, each band's
// starting level and decay time drawn as a coloured surface in a perspective
// view over three grid walls (time 0 to 5 s, level -30 to +10 dB, frequency).
// The band values come from the reverb's energy-decay model on every paint.
// Message thread only.
//
// Display space: (time s, height, band position), height in units of 10 dB
// above -30 dB (3 is 0 dB), band position in decades above 20 Hz (0..3).
// View space: x = band x 26, y = time x 35, z = height x 20.

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/OvImages.h"

class OvProcessor;

struct Edr3DPoint
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

// The camera: a view matrix from an eye position looking at the origin and a
// perspective divide by depth. Points are row vectors, [x y z 1] times M.
struct Edr3DView
{
    typedef float Matrix[4][4];

    // Screen mapping.
    float sx, ox, sy, oy;
    // Translation, axis swap, turn about the vertical, tilt, depth flip,
    // view (T S R1 R2 F), zoom and projection (V Q).
    Matrix T, S, R1, R2, F, V, Q, M;
    // Camera arguments.
    float distance, lens, offset;
    float eye[3];

    // A zeroed view through the allocation hooks, looking along (1, 1, 1)
    // (distance 1024, lens 256, offset 1024, screen mapping all 128); null
    // when no memory could be had.
    static Edr3DView* create();
    // Frees a view made by create; nothing for null.
    static void destroy(Edr3DView* view);

    // The eye on `direction` at distance + offset from the origin; the zoom
    // is distance / lens.
    void setCamera(const float direction[3], float distance, float lens, float offset);
    void setScreenMapping(float sx, float ox, float sy, float oy);
    // All four mapping values size / 2.
    void setScreenSize(float size);
    // A view-space point to screen x, y.
    void projectPoint(float x, float y, float z, float* screenX, float* screenY) const;
    // The same, also giving the depth.
    void projectPointTo(float x, float y, float z, float* screenX, float* screenY, float* depth) const;

    // out = v times m (out may not alias v).
    static void transformVector(const float v[4], const Matrix m, float out[4]);
    // out = a times b (out may not alias a or b).
    static void multiply(const Matrix a, const Matrix b, Matrix out);
    static void setIdentity(Matrix m);
    static void clear(Matrix m);
    // Sum of squares in float, square root in double.
    static float vectorLength(const float v[3]);
};

// One row of the band table: frequency, axis position, colour.
struct EdrBandRow
{
    float frequency;
    float axisPosition;
    int red, green, blue;
};
extern const EdrBandRow EdrBandTable[10];

class EdrComp : public juce::Component
{
public:
    static constexpr int kNumBands = 10;
    static constexpr float kMaxTime = 5.0f;
    // Display to view scales.
    static constexpr float kBandScale = 26.0f;
    static constexpr float kTimeScale = 35.0f;
    static constexpr float kHeightScale = 20.0f;

    struct Band
    {
        float levelDb = 0.0f;
        float decaySec = 0.0f;
    };

    explicit EdrComp(OvProcessor* processor);
    ~EdrComp() override;

    void paint(juce::Graphics& g) override;

    // True for the parameters the model reads (3 to 15).
    static bool usesParam(int index);
    // Reads the model under the processor lock; keeps the bands when there is
    // no effect.
    void updateBands();

    // A point already scaled to view coordinates, given as (time, height,
    // band), on the screen.
    juce::Point<float> projectPoint(float time, float height, float band) const;
    // The same point in view order (band, time, height).
    static Edr3DPoint toViewOrder(float time, float height, float band);

    // The polygon drawSurfaces fills for the pair (band i, band i + 1), in
    // display space as (time, height, band position) points; returns the
    // number of points (0 when the pair is not drawn).
    static int surfacePolygon(const Band* bands, int i, Edr3DPoint* points);

    const Band& getBand(int k) const { return bands[k]; }
    void setBand(int k, float levelDb, float decaySec);
    const Edr3DView* getView() const { return view; }

private:
    void drawGrid(juce::Graphics& g);
    void drawAxisLabels(juce::Graphics& g);
    void drawSurfaces(juce::Graphics& g);
    void gridLine(juce::Graphics& g, const Edr3DPoint& a, const Edr3DPoint& b);

    OvProcessor* processor;
    juce::Colour gridColour;
    juce::Colour gridInnerColour;
    Band bands[kNumBands];
    Edr3DView* view = nullptr;
    OvImageStrip labels;
    juce::Path surface;

    JUCE_DECLARE_NON_COPYABLE(EdrComp)
};
