attribute vec4 position;
attribute vec2 textureCoordIn;
varying vec2 textureCoordOut;

void main()
{
    textureCoordOut = textureCoordIn;
    gl_Position = position;
}
