#version 120
// The G-buffer layout of fatB.frag from the material table's two texels:
// (diffuse rgb, self-illumination) and (specular rgb x level, shininess).
varying vec3 vViewNormal;
varying vec4 vDiffuse;
varying vec4 vSpecular;

void main()
{
    gl_FragData[0] = vec4(normalize(vViewNormal), vSpecular.a);
    gl_FragData[1] = vec4(vSpecular.rgb, 0.0);
    gl_FragData[2] = vec4(vDiffuse.rgb, clamp(vDiffuse.a, 0.0, 1.0));
}
