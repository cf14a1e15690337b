// 1980s: a coarse grid of square frames swinging to and fro, sized by the level, a red glow inside
// them, a blue bass ring and diagonal treble lines; opaque.
vec2 rot (vec2 p, float a)
{
    return vec2 (p.x * sin (a) - p.y * cos (a), p.x * cos (a) + p.y * sin (a));
}

float sdBoxFrame (vec2 p, vec2 b, float e)
{
    p = abs (p) - b;
    vec2 q = abs (p + e) - e;
    return min (length (max (vec2 (p.x, q.y), 0.0)) + min (max (p.x, q.y), 0.0),
                length (max (vec2 (q.x, p.y), 0.0)) + min (max (q.x, p.y), 0.0));
}

float sdRoundBox (vec2 p, vec2 b, float r)
{
    vec2 q = abs (p) - b;
    return length (max (q, 0.0)) + min (max (q.x, q.y), 0.0) - r;
}

void main()
{
    vec2 opos = 2.0 * texST - 1.0;
    vec2 pos = floor (64.0 * opos + 0.5) / 64.0;
    float vol = levelAt (pos) + 0.02;
    float bass = stereo.z;
    float fizz = stereo.w;
    float time = mod (0.5 * ticker, 20.0 * PI);

    if (clipped > 0.0)
    {
        gl_FragColor = clippedRed;
        return;
    }

    float d = DistanceFromCircle (pos, vol);
    vec3 col = vec3 (0.0);

    if (abs (opos.x) < 4.0 / resolution.x)
    {
        col = vec3 (0.0);
    }
    else if (d < 0.3)
    {
        float len = length (pos);
        float box = vol / sqrt (2.0);
        float t = 0.0;

        // t = 0, 0.1, 0.2, 0.3 by repeated addition, counted
        for (int i = 0; i < 4; ++i)
        {
            float n = sdBoxFrame (rot (pos, sin (time + 2.5 * t)), vec2 (box), 0.02);
            col = col + edgeStep (0.0, -0.02, n) * smoothRainbow (0.2 * time + 0.05) * 1.5;
            n = sdBoxFrame (rot (pos, sin (-time - t)), vec2 (vol), 0.02);
            col = col + edgeStep (0.0, -0.02, n) * smoothRainbow (0.2 * time) * 0.2;
            n = sdRoundBox (rot (pos, sin (time + 2.5 * t)), vec2 (box), 0.1);
            col.x = col.x + edgeStep (0.0, -0.8, n) * 0.2 * vol;
            t = t + 0.1;
        }

        col.z = col.z + edgeStep (-0.5, 0.1, len - bass) * edgeStep (0.14, 0.1, len - bass) * bass;
        float s = abs (pos.x) - abs (pos.y);
        s = edgeStep (-0.02, 0.0, s) * edgeStep (0.02, 0.0, s) * (-d);
        col = col + vec3 (2.0 * s * fizz);
    }

    col = monoBands (col, monoExpand, opos);
    // Outside the shape the diagonal term is negative: no square root of a negative.
    gl_FragColor = vec4 (sqrt (max (col, 0.0)), 1.0);
}
