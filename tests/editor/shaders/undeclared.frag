varying vec2 texST;

// Uses a name it never declares: no compiler may accept it.
void main()
{
    gl_FragColor = vec4 (undeclared);
}
