// Fractal Blue: the fractal look in blue, with a wider purple bass ring.
void main()
{
    vec2 pos = 2.0 * texST - 1.0;

    if (clipped > 0.0)
    {
        gl_FragColor = clippedRed;
        return;
    }

    vec3 col = fractalColour (pos, vec3 (0.7, 1.0, 1.0), vec3 (0.3, 0.0, 0.3), -0.5, vec3 (0.1, 0.8, 1.0), vec3 (0.0, 0.1, 0.55));
    gl_FragColor = vec4 (monoBands (col, monoExpand, pos), 0.85);
}
