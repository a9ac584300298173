// Surface of the 3-D spectrogram: positions and per-vertex colours come from
// the CPU, which already applies the colour map.
attribute vec3 aPos;
attribute vec3 aColor;
uniform mat4 uMVPMatrix;
varying vec3 vColor;

void main()
{
    gl_Position = uMVPMatrix * vec4(aPos, 1.0);
    vColor = aColor;
}

// Older variant, kept for reference: coloured by height in the shader.
// varying float vHeight;
// void main()
// {
//     gl_Position = uMVPMatrix * vec4(aPos, 1.0);
//     vHeight = aPos.z;
// }
