// Fractal Orange: a glowing shape whose size follows the level of each half, a violet bass ring,
// sparks with the treble, an orange halo outside.
void main()
{
    vec2 pos = 2.0 * texST - 1.0;

    if (clipped > 0.0)
    {
        gl_FragColor = clippedRed;
        return;
    }

    vec3 col = fractalColour (pos, vec3 (1.0, 1.0, 0.7), vec3 (0.4, 0.0, 0.4), -0.2, vec3 (1.0, 0.7, 0.1), vec3 (0.55, 0.1, 0.0));
    gl_FragColor = vec4 (monoBands (col, monoExpand, pos), 0.85);
}
