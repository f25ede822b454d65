/*
 * Draws ten frequency bands' levels and decays as a surface in a perspective view over time, level
 * and frequency. Edr3DView turns a camera position into one matrix and projects points through it;
 * EdrComp uses it for the grid, the labels and the surface. Paint lays down background, grid and
 * labels, refreshes the bands from the effect under the processor's lock, then draws the patches
 * between neighbouring bands. Patch corners start as seconds, 10 dB units and table positions, and
 * are scaled to the grid's units just before projection.
 */
#include "editor/EdrComp.h"

#include <cmath>
#include <cstring>
#include <new>

#include "fxlib/Fx.h"
#include "plugin/OvBRC.h"
#include "plugin/OvFileLocations.h"
#include "plugin/OvProcessor.h"

// The second column is 0.9 per decade above 20 Hz: 200 Hz gives 0.9 and 2000 Hz gives 1.8. The
// last three are the colour of the patch that starts at the band.
const EdrBandRow EdrBandTable[10] = {
    { 20.0f, 0.0f, 0, 198, 49 },      { 43.0f, 0.3f, 0, 198, 49 },     { 93.0f, 0.6f, 0, 217, 49 },
    { 200.0f, 0.9f, 22, 236, 143 },   { 431.0f, 1.2f, 33, 255, 219 },  { 928.0f, 1.5f, 33, 232, 255 },
    { 2000.0f, 1.8f, 33, 194, 255 },  { 4309.0f, 2.1f, 33, 157, 255 }, { 9283.0f, 2.4f, 33, 120, 255 },
    { 20000.0f, 2.7f, 33, 83, 255 },
};

// ---------------------------------------------------------------------------
// Camera

Edr3DView* Edr3DView::create()
{
    // The object is built in place in memory from FxAllocZero, so it has to be released through
    // destroy, never with delete. Returns null if the allocation fails.
    void* memory = FxAllocZero(sizeof(Edr3DView));
    if (memory == nullptr)
        return nullptr;
    Edr3DView* view = new (memory) Edr3DView;
    const float direction[3] = { 1.0f, 1.0f, 1.0f };
    view->setCamera(direction, 1024.0f, 256.0f, 1024.0f);
    view->setScreenMapping(128.0f, 128.0f, 128.0f, 128.0f);
    return view;
}

void Edr3DView::destroy(Edr3DView* view)
{
    if (view == nullptr)
        return;
    view->~Edr3DView();
    FxFree(view);
}

void Edr3DView::setIdentity(Matrix m)
{
    clear(m);
    for (int i = 0; i < 4; ++i)
        m[i][i] = 1.0f;
}

void Edr3DView::clear(Matrix m)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m[r][c] = 0.0f;
}

// Points are row vectors, so translation sits in row 3 and a product applies its left factor
// first.
void Edr3DView::transformVector(const float v[4], const Matrix m, float out[4])
{
    for (int c = 0; c < 4; ++c)
        out[c] = v[0] * m[0][c] + v[1] * m[1][c] + v[2] * m[2][c] + v[3] * m[3][c];
}

// The output must not be one of the inputs, since it is written while they are still being read.
void Edr3DView::multiply(const Matrix a, const Matrix b, Matrix out)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out[r][c] = a[r][0] * b[0][c] + a[r][1] * b[1][c] + a[r][2] * b[2][c] + a[r][3] * b[3][c];
}

float Edr3DView::vectorLength(const float v[3])
{
    const float sum = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    return (float)std::sqrt((double)sum);
}

// Puts the eye at distance a + c from the origin along the direction and aims it at the origin,
// which therefore lands at view position (0, 0, a + c). The view moves the eye to the origin,
// reorders the axes, then turns about the vertical and horizontal axes. A zero direction leaves
// the eye at the origin.
void Edr3DView::setCamera(const float direction[3], float a, float b, float c)
{
    const float length = vectorLength(direction);
    for (int i = 0; i < 3; ++i)
        eye[i] = length > 0.0f ? direction[i] / length * (a + c) : 0.0f;

    setIdentity(T);
    T[3][0] = -eye[0];
    T[3][1] = -eye[1];
    T[3][2] = -eye[2];

    // (x, y, z) -> (x, z, -y)
    clear(S);
    S[0][0] = 1.0f;
    S[1][2] = -1.0f;
    S[2][1] = 1.0f;
    S[3][3] = 1.0f;

    const float l = std::sqrt(eye[1] * eye[1] + eye[0] * eye[0]);
    float h, m;
    // Seen straight along z the heading is undefined, so the turn becomes the identity instead of
    // dividing by zero.
    if (std::fabs(l) < 1e-9f)
    {
        h = 0.0f;
        m = 1.0f;
    }
    else
    {
        h = eye[0] / l;
        m = -eye[1] / l;
    }
    setIdentity(R1);
    R1[0][0] = m;
    R1[0][2] = h;
    R1[2][0] = -h;
    R1[2][2] = m;

    const float t = std::sqrt(eye[2] * eye[2] + l * l);
    float u, k;
    if (std::fabs(t) < 1e-9f)
    {
        u = 0.0f;
        k = 1.0f;
    }
    else
    {
        u = -eye[2] / t;
        k = l / t;
    }
    setIdentity(R2);
    R2[1][1] = k;
    R2[1][2] = -u;
    R2[2][1] = u;
    R2[2][2] = k;

    setIdentity(F);
    // Flips depth so that points in front of the eye have a positive one.
    F[2][2] = -1.0f;

    Matrix ts, tsr1, tsr1r2;
    multiply(T, S, ts);
    multiply(ts, R1, tsr1);
    multiply(tsr1, R2, tsr1r2);
    multiply(tsr1r2, F, V);

    clear(Q);
    // Scales x and y but leaves z, the divisor of the projection, alone. A distance of 2000 with a
    // lens of 100 magnifies 20 times; a lens of 0 gives 1.
    const float zoom = b != 0.0f ? a / b : 1.0f;
    Q[0][0] = zoom;
    Q[1][1] = zoom;
    Q[2][2] = 1.0f;
    Q[3][3] = 1.0f;
    multiply(V, Q, M);

    distance = a;
    lens = b;
    offset = c;
}

void Edr3DView::setScreenMapping(float screenSx, float screenOx, float screenSy, float screenOy)
{
    sx = screenSx;
    ox = screenOx;
    sy = screenSy;
    oy = screenOy;
}

void Edr3DView::setScreenSize(float size)
{
    const float half = size / 2.0f;
    setScreenMapping(half, half, half, half);
}

// Divides by depth, then maps to pixels, subtracting y because screen y grows downward. Depth may
// be null when the caller has no use for it.
void Edr3DView::projectPointTo(float x, float y, float z, float* screenX, float* screenY, float* depth) const
{
    const float v[4] = { x, y, z, 1.0f };
    float r[4];
    transformVector(v, M, r);
    // Points at or behind the eye have no place on the screen; they are put
    // at the mapping's origin rather than dividing by zero.
    const float d = r[2];
    if (d == 0.0f || !std::isfinite(d))
    {
        *screenX = ox;
        *screenY = oy;
    }
    else
    {
        *screenX = r[0] / d * sx + ox;
        *screenY = oy - r[1] / d * sy;
    }
    if (depth != nullptr)
        *depth = d;
}

void Edr3DView::projectPoint(float x, float y, float z, float* screenX, float* screenY) const
{
    projectPointTo(x, y, z, screenX, screenY, nullptr);
}

// ---------------------------------------------------------------------------
// Display

namespace
{
const juce::Colour kGridColour(0xff95cdff);
const juce::Colour kGridInnerColour(0xff344a62);
constexpr float kGridThickness = 1.5f;
constexpr int kLabelWidth = 16;
constexpr int kLabelHeight = 8;
} // namespace

EdrComp::EdrComp(OvProcessor* p)
    : processor(p), gridColour(kGridColour), gridInnerColour(kGridInnerColour)
{
    labels.loadWithLayout(GetGuiFile("orvant_BR_EDRlabels.png"), 20, 1);
    view = Edr3DView::create();
    if (view != nullptr)
    {
        // The eye stands 2050 units away, about 8 degrees above the floor, on the side of high
        // bands and late times. Distance with a zoom of 20 keeps the perspective weak: near the
        // origin one unit is about 128 x 20 / 2050 = 1.25 pixels. The origin itself falls on pixel
        // (100, 114).
        const float direction[3] = { 1.0f, 1.0f, 0.2f };
        view->setCamera(direction, 2000.0f, 100.0f, 50.0f);
        view->setScreenMapping(128.0f, 100.0f, 128.0f, 114.0f);
    }
}

EdrComp::~EdrComp()
{
    Edr3DView::destroy(view);
    view = nullptr;
}

// A range test, so it depends on the parameter numbering and also accepts indices between the
// early and late damping groups.
bool EdrComp::usesParam(int index)
{
    return index >= kBr6EDampLoFreq && index <= kBr6LDampHiScale;
}

// Indices outside the table are ignored. The next paint overwrites the values if the processor
// runs an OvBRC.
void EdrComp::setBand(int k, float levelDb, float decaySec)
{
    if (k < 0 || k >= kNumBands)
        return;
    bands[k].levelDb = levelDb;
    bands[k].decaySec = decaySec;
}

void EdrComp::updateBands()
{
    if (processor == nullptr)
        return;
    float levels[kNumBands];
    float decays[kNumBands];
    // Starting from the present values lets a band that GetEdrData leaves untouched keep what it
    // had.
    for (int k = 0; k < kNumBands; ++k)
    {
        levels[k] = bands[k].levelDb;
        decays[k] = bands[k].decaySec;
    }
    {
        const juce::ScopedLock sl(processor->GetLock());
        auto* ctl = dynamic_cast<OvBRC*>(processor->GetOvfx());
        if (ctl == nullptr)
            return;
        ctl->GetEdrData(levels, decays);
    }
    for (int k = 0; k < kNumBands; ++k)
    {
        bands[k].levelDb = levels[k];
        bands[k].decaySec = decays[k];
    }
}

Edr3DPoint EdrComp::toViewOrder(float time, float height, float band)
{
    Edr3DPoint p;
    p.x = band;
    p.y = time;
    p.z = height;
    return p;
}

juce::Point<float> EdrComp::projectPoint(float time, float height, float band) const
{
    if (view == nullptr)
        return {};
    const Edr3DPoint v = toViewOrder(time, height, band);
    float x, y;
    view->projectPoint(v.x, v.y, v.z, &x, &y);
    return { x, y };
}

void EdrComp::paint(juce::Graphics& g)
{
    if (getHeight() >= 2)
    {
        g.setColour(juce::Colours::black);
        g.fillRect(0, 0, getWidth(), getHeight() - 2);
    }
    drawGrid(g);
    drawAxisLabels(g);
    updateBands();
    // The layer is blended once as a whole, so nearer patches hide farther ones while the grid
    // still shows through.
    g.beginTransparencyLayer(0.85f);
    drawSurfaces(g);
    g.endTransparencyLayer();
}

// Needs a non-null view, which drawGrid checks first.
void EdrComp::gridLine(juce::Graphics& g, const Edr3DPoint& a, const Edr3DPoint& b)
{
    float x1, y1, x2, y2;
    view->projectPoint(a.x, a.y, a.z, &x1, &y1);
    view->projectPoint(b.x, b.y, b.z, &x2, &y2);
    g.drawLine(x1, y1, x2, y2, kGridThickness);
}

void EdrComp::drawGrid(juce::Graphics& g)
{
    if (view == nullptr)
        return;
    // Each family: `count` lines from `from` to `to`, the k-th moved by k x `step`.
    struct Family
    {
        Edr3DPoint from, to, step;
        int count;
    };
    // Coordinates are in view order: band, time, height. One second is 35 units, 10 dB is 20 and a
    // decade is 26, so the box covers 5 s, 40 dB and three decades. The labels use the same
    // spacing.
    const Family families[6] = {
        { { 0, 0, 0 }, { 0, 0, 80 }, { 0, 35, 0 }, 6 },  // band-0 wall, time lines
        { { 0, 0, 0 }, { 0, 175, 0 }, { 0, 0, 20 }, 5 }, // band-0 wall, level lines
        { { 0, 0, 0 }, { 0, 0, 80 }, { 26, 0, 0 }, 4 },  // time-0 wall, band lines
        { { 0, 0, 0 }, { 78, 0, 0 }, { 0, 0, 20 }, 5 },  // time-0 wall, level lines
        { { 0, 0, 0 }, { 78, 0, 0 }, { 0, 35, 0 }, 6 },  // floor, time lines
        { { 0, 0, 0 }, { 0, 175, 0 }, { 26, 0, 0 }, 4 }, // floor, band lines
    };
    for (const Family& f : families)
        for (int k = 0; k < f.count; ++k)
        {
            g.setColour(k == 0 || k == f.count - 1 ? gridColour : gridInnerColour);
            const float s = (float)k;
            const Edr3DPoint a = { f.from.x + s * f.step.x, f.from.y + s * f.step.y, f.from.z + s * f.step.z };
            const Edr3DPoint b = { f.to.x + s * f.step.x, f.to.y + s * f.step.y, f.to.z + s * f.step.z };
            gridLine(g, a, b);
        }
}

void EdrComp::drawAxisLabels(juce::Graphics& g)
{
    if (view == nullptr)
        return;
    auto label = [&](int frame, float x, float y, float z, int dx, int dy) {
        float px, py;
        view->projectPoint(x, y, z, &px, &py);
        // The offsets are added after projection, so they stay in whole pixels whatever the depth.
        labels.drawFrame(g, frame, (int)px + dx, (int)py + dy, kLabelWidth, kLabelHeight);
    };
    // Times 0 to 4 s along the floor's edge at the highest band.
    for (int k = 9; k <= 13; ++k)
        label(k, 78.0f, 35.0f * (float)(k - 9), 0.0f, -7, 3);
    // Levels -30 to +10 dB up the vertical edge at the highest band, time 0.
    for (int k = 4; k <= 8; ++k)
        label(k, 78.0f, 0.0f, 20.0f * (float)(k - 4), -24, -3);
    // Frequencies 20 Hz to 20 kHz along the top of the time-0 wall.
    for (int k = 16; k <= 19; ++k)
        label(k, 26.0f * (float)(k - 16), 0.0f, 80.0f, -8, -13);
}

namespace
{
// One band's decay as a straight line in time and height, from (0, h) down to (t, 0).
struct BandShape
{
    float h = 0.0f;  // height above -30 dB, in 10 dB units
    float t = 0.0f;  // time at which the band's decay line meets the floor
    float z = 0.0f;  // axis position
    float hc = 0.0f; // height at 5 s when clipped
    bool visible = false;
    bool clipped = false;
};

BandShape ShapeOf(const EdrComp::Band& band, int k)
{
    BandShape s;
    const float level = band.levelDb;
    s.h = (level + 30.0f) / 10.0f;
    s.z = EdrBandTable[k].axisPosition;
    s.visible = s.h > 0.0f;
    if (!s.visible)
        return s;
    // The denominator is above 30 here, since bands at or below -30 dB have already returned. A
    // level of 0 dB with a decay of 2 s gives 2 x 2 x 30 / 60 = 2 s.
    double t = 2.0 * (double)band.decaySec * (double)(level + 30.0f) / (double)(level + 60.0f);
    // A decay the model could not give (negative, not a number) lies on the
    // time-0 wall; an endless one runs off the far wall.
    if (!(t >= 0.0))
        t = 0.0;
    if (t > 1.0e6)
        t = 1.0e6;
    s.t = (float)t;
    // With h = 3 and t = 10 the line is cut at 5 s, where its height is (10 - 5) x 3 / 10 = 1.5.
    s.clipped = s.t > EdrComp::kMaxTime;
    if (s.clipped)
        s.hc = (s.t - EdrComp::kMaxTime) * s.h / s.t;
    return s;
}

// Stores time, height, band, unlike toViewOrder; drawSurfaces relies on this order when it calls
// projectPoint.
Edr3DPoint P(float time, float height, float band)
{
    Edr3DPoint p;
    p.x = time;
    p.y = height;
    p.z = band;
    return p;
}
} // namespace

// Writes the outline of the patch between bands i and i + 1 and returns its corner count, 0 for no
// patch. The caller must provide room for five points.
int EdrComp::surfacePolygon(const Band* bandValues, int i, Edr3DPoint* points)
{
    if (i < 0 || i >= kNumBands - 1)
        return 0;
    // Pairs stop at the first band that does not show.
    for (int k = 0; k <= i; ++k)
        if (!ShapeOf(bandValues[k], k).visible)
            return 0;
    const BandShape a = ShapeOf(bandValues[i], i);
    const BandShape b = ShapeOf(bandValues[i + 1], i + 1);

    points[0] = P(0.0f, a.h, a.z);
    points[1] = a.clipped ? P(kMaxTime, a.hc, a.z) : P(a.t, 0.0f, a.z);
    if (!b.visible)
    {
        // Finds where the top edge sinks to the floor. Heights 3 and -1 at positions 0.9 and 1.2
        // give 0.9 + 3 x 0.3 / 4 = 1.125. ShapeOf sets h and z even for a hidden band, which this
        // needs.
        const float zc = a.z + a.h * (b.z - a.z) / (a.h - b.h);
        points[2] = P(0.0f, 0.0f, zc);
        return 3;
    }
    if (a.clipped != b.clipped)
    {
        // One band ends before the far wall and the other runs past it, so the floor edge needs an
        // extra corner where it crosses 5 s. End times of 3 and 7 s put it midway. The times
        // cannot be equal here, so the division is sound.
        const float z5 = a.z + (b.z - a.z) * (kMaxTime - a.t) / (b.t - a.t);
        points[2] = P(kMaxTime, 0.0f, z5);
        points[3] = b.clipped ? P(kMaxTime, b.hc, b.z) : P(b.t, 0.0f, b.z);
        points[4] = P(0.0f, b.h, b.z);
        return 5;
    }
    points[2] = b.clipped ? P(kMaxTime, b.hc, b.z) : P(b.t, 0.0f, b.z);
    points[3] = P(0.0f, b.h, b.z);
    return 4;
}

void EdrComp::drawSurfaces(juce::Graphics& g)
{
    if (view == nullptr)
        return;
    // Low bands are farther from the eye, so going upward paints from back to front.
    for (int i = 0; i < kNumBands - 1; ++i)
    {
        Edr3DPoint points[5];
        const int n = surfacePolygon(bands, i, points);
        // Once a pair yields nothing because of a hidden band, all later pairs do too.
        if (n == 0)
            break;
        surface.clear();
        for (int k = 0; k < n; ++k)
        {
            const juce::Point<float> s =
                projectPoint(points[k].x * kTimeScale, points[k].y * kHeightScale, points[k].z * kBandScale);
            if (k == 0)
                surface.startNewSubPath(s);
            else
                surface.lineTo(s);
        }
        surface.closeSubPath();
        const EdrBandRow& row = EdrBandTable[i];
        g.setColour(juce::Colour((juce::uint8)row.red, (juce::uint8)row.green, (juce::uint8)row.blue));
        g.fillPath(surface);
        // The outline reaches half a pixel past the fill, over the seam with the neighbouring
        // patch.
        g.strokePath(surface, juce::PathStrokeType(1.0f));
    }
}
