// Declarations and helpers shared by the six looks of the main display; each look's text follows
// this one in its fragment shader.
uniform float clipped;
uniform float ticker;
uniform vec4 stereo;
uniform float monoExpand;
uniform vec2 resolution;
varying vec2 texST;

const float PI = 3.141592654;

// smoothstep written out, so that a falling edge (e0 > e1) is defined too
float edgeStep (float e0, float e1, float x)
{
    float t = clamp ((x - e0) / (e1 - e0), 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

// The level of the half that pos lies in: left channel left of the centre line.
float levelAt (vec2 pos)
{
    return pos.x < 0.0 ? stereo.x : stereo.y;
}

// Negative inside a shape that morphs from a circle at low levels towards a square at full level.
float DistanceFromCircle (vec2 p, float s)
{
    p = 0.97 * p;
    s = 0.93 * s;
    float ci = length (p) - 2.0 * s;
    vec2 d = abs (p) - vec2 (s, s);
    float sq = min (max (d.x, d.y), 0.0) + length (max (d, 0.0));
    return mix (ci, sq, sin (1.55 * s * s));
}

// Grey lines on every eighth pixel row (the left half four rows on) out to |x| = a.
vec3 monoBands (vec3 col, float a, vec2 pos)
{
    if (a == 0.0)
        return col;

    int row = int ((pos.y + 1.0) * resolution.y * 0.5);
    if (pos.x < 0.0)
        row = row + 4;
    float f = (row & 7) == 0 ? 1.0 : 0.0;
    float x = abs (pos.x);
    if (x > a)
        f = 0.0;
    return mix (col, vec3 (1.0 - x), 0.4 * f);
}

float Hash (float n)
{
    return fract (sin (n) * 43758.5453123);
}

float Noise (float x)
{
    float p = floor (x);
    return mix (Hash (p), Hash (p + 1.0), fract (x));
}

float Noise (vec2 v)
{
    vec2 p = floor (v);
    vec2 f = fract (v);
    float n = p.x + 57.0 * p.y;
    return mix (mix (Hash (n), Hash (n + 1.0), f.x), mix (Hash (n + 57.0), Hash (n + 58.0), f.x), f.y);
}

float fbm (vec2 p)
{
    float f = 0.5 * Noise (p);
    p = 2.1 * p;
    f += 0.25 * Noise (p);
    p = 2.05 * p;
    f += 0.125 * Noise (p);
    p = 2.3 * p;
    f += 0.0625 * Noise (p);
    return f;
}

// The palette of the rainbow looks.
vec3 smoothRainbow (float t)
{
    return vec3 (0.5) + vec3 (0.5) * cos (6.28318 * (vec3 (t) + vec3 (0.0, 0.33, 0.67)));
}

const vec4 clippedRed = vec4 (1.0, 0.0, 0.0, 1.0);

// The two fractal looks, which differ only in their colours: edge is the rim colour, ring the bass
// ring's colour and ringFrom its inner edge, glow the inside colour (its green scaled by the
// distance from the centre), halo the glow outside the shape. Returns the colour before the mono
// bands; the clip test is done by the caller.
vec3 fractalColour (vec2 pos, vec3 edge, vec3 ring, float ringFrom, vec3 glow, vec3 halo)
{
    float vol = levelAt (pos);
    float bass = stereo.z;
    float fizz = stereo.w;
    float time = mod (ticker, 256.0);
    float d = DistanceFromCircle (pos, vol);
    vec3 col = vec3 (0.0);

    if (abs (pos.x) < 2.0 / 320.0)
    {
        col = vec3 (0.0);
    }
    else if (d <= 0.0)
    {
        float len = length (pos);
        float at = atan (pos.x, pos.y);
        at = fbm (vec2 (at * 1.59 * 4.0, len * 4.0 - time)) * min (1.5 * len, 1.0) * 1.5;
        col = mix (col, ring, edgeStep (ringFrom, 0.1, len - bass) * edgeStep (0.14, 0.1, len - bass));
        float f = (0.2 * sin (20.0 * len - 2.0 * vol - 2.0 * ticker) + 0.22) * 0.15;
        vol = vol - 1.8 * pow (max (f, 0.0), (0.4 + sin (3.141 * vol)) * 0.2);
        vol = vol + at + (0.8 - edge.z) * 0.9;
        col = col + vec3 (glow.x, glow.y * len, glow.z) * (0.3 + 0.5 * vol);
        if (d > -0.02 && d < 0.0)
            col = mix (col, edge, (0.02 + d) * 50.0);
        col = clamp (col + fizz * pow (Noise (-5.0 * at + time), 6.0), 0.0, 1.0);
    }
    else
    {
        col = mix (edge, vec3 (0.0), min (33.0 * d, 1.0));
        col = col + min (halo * max (1.0 - d, 0.0) * (vol + 0.3), 1.0);
    }

    return pow (col, vec3 (1.25));
}
