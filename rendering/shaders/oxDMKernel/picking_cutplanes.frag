#version 120
#define MAX_CUT_PLANE_COUNT 16
#define MAX_CUT_PLANE_GROUP 8
uniform vec4 objectId;
uniform vec4 CutPlaneEqs[MAX_CUT_PLANE_COUNT];
uniform int CutPlaneGroupId[MAX_CUT_PLANE_COUNT];
uniform bool ExcludedCutPlane[MAX_CUT_PLANE_COUNT];
uniform int CutPlaneQty;
varying vec3 vWorldPosition;

// What is cut away cannot be picked, or a click would land on a hidden
// surface. A plane of group 0 cuts on its own; the planes of a group 1 to 8
// cut together, only where every one of them that applies cuts.
void main()
{
    bool cutGroups[MAX_CUT_PLANE_GROUP + 1];
    bool keptGroups[MAX_CUT_PLANE_GROUP + 1];
    for (int g = 0; g <= MAX_CUT_PLANE_GROUP; ++g) {
        cutGroups[g] = false;
        keptGroups[g] = false;
    }
    for (int i = 0; i < MAX_CUT_PLANE_COUNT; ++i) {
        if (i >= CutPlaneQty)
            break;
        if (ExcludedCutPlane[i])
            continue;
        bool cuts = dot(vec4(vWorldPosition, 1.0), CutPlaneEqs[i]) > 0.0;
        int group = CutPlaneGroupId[i];
        if (group < 1 || group > MAX_CUT_PLANE_GROUP) {
            if (cuts)
                discard;
        } else if (cuts) {
            cutGroups[group] = true;
        } else {
            keptGroups[group] = true;
        }
    }
    for (int g = 1; g <= MAX_CUT_PLANE_GROUP; ++g)
        if (cutGroups[g] && !keptGroups[g])
            discard;
    gl_FragColor = objectId;
}
