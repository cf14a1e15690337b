// Rainbow Spike: ten rainbow rings inside the shape, white spikes along the diagonals with the
// treble, a rainbow halo outside, blue with the bass.
float ring (float d, float r)
{
    return edgeStep (r - 0.06, r, d) * edgeStep (r + 0.06, r, d);
}

void main()
{
    vec2 pos = 2.0 * texST - 1.0;
    float vol = levelAt (pos);
    float bass = stereo.z;
    float fizz = stereo.w;

    if (clipped > 0.0)
    {
        gl_FragColor = clippedRed;
        return;
    }

    float time = fract (0.5 * ticker);
    float d = DistanceFromCircle (pos, vol);
    vec3 col = vec3 (0.0);

    if (abs (pos.x) < 2.0 / 320.0)
    {
        gl_FragColor = vec4 (0.0, 0.0, 0.0, 1.0);
        return;
    }

    if (d <= 0.0)
    {
        float w = edgeStep (-0.2, 0.1, vol);
        float a = 0.0;

        // a = 0, 0.1, ... 0.9 by repeated addition; counted, so that rounding cannot add an eleventh
        for (int i = 0; i < 10; ++i)
        {
            col = col + ring (d, -a) * smoothRainbow (a + time) * w;
            a = a + 0.1;
        }

        // No spikes without treble (and no zero-width edge to divide by).
        if (fizz > 0.0)
        {
            float s = abs (pos.x) - abs (pos.y);
            float r = 0.05 * fizz;
            s = edgeStep (-r, 0.0, s) * edgeStep (r, 0.0, s) * (-d);
            col = col + vec3 (clamp (4.0 * s * fizz, 0.0, 1.0));
        }
    }
    else
    {
        col = mix (smoothRainbow (time), vec3 (0.0), min (33.0 * d, 1.0));
        col = col + min (smoothRainbow (fract (0.1 * ticker)) * max (0.6 - d, 0.0) * (vol + 0.1), 1.0);
    }

    if (bass > 0.1)
        col.z = mix (col.z, 0.5, edgeStep (0.0, abs (pos.y), bass));

    gl_FragColor = vec4 (clamp (monoBands (col, monoExpand, pos), 0.0, 1.0), 0.75);
}
