#pragma once

// Names and type texts of the pipeline variables that passes of the OpenGL
// renderer, the software renderer and the kernel exchange. Publisher and
// resolver must agree byte for byte, so both take them from here.
namespace ox::pipelinevar {

inline constexpr const char* kGBufferDescriptor = "GBufferDescriptor";
inline constexpr const char* kGBufferDescriptorType = "oxFBODescriptor*";
inline constexpr const char* kVisibleLights = "VisibleLights";
inline constexpr const char* kVisibleLightsType = "oxVisibleLights";
inline constexpr const char* kEnableShadowMap = "EnableShadowMap";
inline constexpr const char* kVisibleSet = "VisibleSet";
inline constexpr const char* kVisibleSetType = "oxVisibleSet*";
inline constexpr const char* kUseLightVolumeOptimizations = "UseLightVolumeOptimizations";
inline constexpr const char* kLightPassType = "LightPassType";
inline constexpr const char* kRequestedMaterialState = "RequestedMaterialState";
inline constexpr const char* kRequestedMaterialStateType = "oxMaterialState*";
inline constexpr const char* kRequestedTextureState = "RequestedTextureState";
inline constexpr const char* kRequestedTextureStateType = "oxTextureState*";

inline constexpr const char* kBoolType = "bool";
inline constexpr const char* kIntType = "int";

} // namespace ox::pipelinevar
