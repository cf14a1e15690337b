// The spectrum panel: a full-height band whose brightness at each x follows the display spectrum
// (the red of the texture's row), in the display type's colour.
uniform sampler2D texture0;
uniform vec3 colour;
varying vec2 texST;

void main()
{
    float f = 7.0 * texture2D (texture0, vec2 (texST.x, 0.0)).r;
    vec3 col = colour * f;
    gl_FragColor = vec4 (min (col, 1.0), 0.5);
    gl_FragDepth = 1.0;
}
