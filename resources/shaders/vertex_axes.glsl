// Axes of the 3-D spectrogram: a pass-through of position and colour.
attribute vec3 aPos;
attribute vec3 aColor;
uniform mat4 uMVPMatrix;
varying vec3 vColor;

void main()
{
    gl_Position = uMVPMatrix * vec4(aPos, 1.0);
    vColor = aColor;
}
