// Green Rings: rings running inwards through the shape, noisy with the treble, a green halo.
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

    vec3 edge = vec3 (0.0, 1.0, 0.0);
    float d = DistanceFromCircle (pos, vol);
    vec3 col = vec3 (0.0);

    if (abs (pos.x) < 2.0 / 320.0)
    {
        col = vec3 (0.0);
    }
    else if (d <= 0.0)
    {
        float len = length (pos);
        col = mix (col, vec3 (0.0, 0.1, 0.1), edgeStep (-0.2, 0.1, len - bass) * edgeStep (0.14, 0.1, len - bass));
        float v = pow (max (sin (-4.0 * ticker + 40.0 * d + 2.0 * Noise (vec2 (vol) + pos * (3.0 + 150.0 * fizz))), 0.0), 4.0)
                  + 2.0 * fizz;
        col = col + vec3 (0.8, 1.0, 0.8) * v;
        if (d > -0.02 && d < 0.0)
            col = mix (col, edge, (0.02 + d) * 50.0);
    }
    else
    {
        col = mix (edge, vec3 (0.0), min (33.0 * d, 1.0));
        col = col + min (vec3 (0.0, 0.4, 0.0) * max (1.0 - d, 0.0) * vol * 0.75, 1.0);
    }

    gl_FragColor = vec4 (monoBands (col, monoExpand, pos), 0.25);
}
