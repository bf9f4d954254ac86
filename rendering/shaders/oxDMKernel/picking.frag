#version 120
// The drawn item's rank as a colour: red holds the low byte.
uniform vec4 objectId;

void main()
{
    gl_FragColor = objectId;
}
