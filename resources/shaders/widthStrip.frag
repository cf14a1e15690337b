// The width strip: warm bands that crowd towards the ends as the width rises above neutral and
// gather to a whitish centre below it.
uniform float width;
uniform float ticker;
varying vec2 texST;

const float PI = 3.14159265359;

void main()
{
    vec2 uv = texST;
    float p = 2.0 * width;
    if (p < 1.0)
        p = 0.45 * p + 0.55;
    p = p * p * p;

    uv = 2.0 * uv - 1.0;
    float pw = pow (abs (uv.x), p);
    float v = 0.6 * max (0.4 + sin (7.0 * PI * pw * (0.2 + 0.6 * p) - 0.5 * PI), 0.0);

    vec3 col = vec3 (0.2, 0.1, 0.0);
    if (p < 2.0)
        col = col + vec3 ((2.0 - p) * 0.1);

    if (width < 0.5)
    {
        col = col - vec3 (1.0, 1.0, 0.0) * (0.5 - width) * uv.x * uv.x * 5.0;
        col = max (col, 0.0);
        col = col + vec3 ((0.5 - width) * (1.0 - uv.x * uv.x));
    }

    col = col * p * 2.0 * pw;
    col = col + clamp (col + v, 0.0, 1.0) + vec3 (0.15, 0.08, 0.0);
    col = col * cos (0.5 * PI * uv.y);
    col = 0.5 * col * col;
    gl_FragColor = vec4 (col, 1.0);
    gl_FragDepth = 1.0;
}
