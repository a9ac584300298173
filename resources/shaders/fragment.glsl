#ifdef GL_ES
precision mediump float;
#endif
varying vec3 vColor;

void main()
{
    gl_FragColor = vec4(vColor, 1.0);
}

// Older variant, kept for reference: a blue-to-red ramp over the height.
// varying float vHeight;
// void main()
// {
//     float t = clamp(vHeight * 2.0, 0.0, 1.0);
//     gl_FragColor = vec4(t, 0.2, 1.0 - t, 1.0);
// }
