// Ghost Shell: a faint shell on the outline with sectors swinging to and fro, white with the
// treble and red without; each frame adds a tenth of itself to what the surface holds.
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

    float g = min (8.0 * fizz + 0.2, 1.0);
    vec3 edge = vec3 (1.0, g, g);

    if (abs (pos.x) < 2.0 / 320.0)
    {
        gl_FragColor = vec4 (0.0, 0.0, 0.0, 1.0);
        return;
    }

    float d = DistanceFromCircle (pos, vol);
    vec3 col = vec3 (0.0);

    if (d < 0.05)
    {
        float len = length (pos);
        float at = atan (pos.x, pos.y);
        col = mix (col, vec3 (0.0, 0.0, 0.6), edgeStep (-0.12, 0.1, len - bass) * edgeStep (0.14, 0.1, len - bass));
        if (d >= -0.3 && d < 0.01)
        {
            col = mix (col, edge, (0.3 + d) * 3.0);
            col = col * abs (sin ((at + 3.0 * sin (0.2 * ticker)) * 2.0 * PI));
        }
        col = col + vec3 (edgeStep (0.05, 0.0, d) * edgeStep (-0.2, 0.0, d));
    }

    gl_FragColor = vec4 (monoBands (col, monoExpand, pos), 0.1);
}
