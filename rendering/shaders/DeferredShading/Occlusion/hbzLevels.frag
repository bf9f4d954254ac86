#version 120
// Every further level of the pyramid: the farthest and nearest depths of the
// 2 x 2 parent texels under the texel (each level is exactly half its
// parent).
uniform sampler2D uParentLevel;
uniform vec2 uParentLevelNormalizedHalfPixelSize;
#ifdef HBZ_LAST_LEVEL
uniform vec2 uParentLevelNormalizedPixelSize;
#endif
varying vec2 texCoord;

void main()
{
    vec2 h = uParentLevelNormalizedHalfPixelSize;
    vec2 a = texture2D(uParentLevel, texCoord + vec2(-h.x, -h.y)).rg;
    vec2 b = texture2D(uParentLevel, texCoord + vec2(h.x, -h.y)).rg;
    vec2 c = texture2D(uParentLevel, texCoord + vec2(-h.x, h.y)).rg;
    vec2 d = texture2D(uParentLevel, texCoord + vec2(h.x, h.y)).rg;
    gl_FragColor = vec4(max(max(a.r, b.r), max(c.r, d.r)), min(min(a.g, b.g), min(c.g, d.g)), 0.0, 1.0);
}
