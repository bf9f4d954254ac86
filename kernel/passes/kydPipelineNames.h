#pragma once

// The names through which the kernel's passes meet: the application names
// of the pipelines, the batch lists, the layer textures and the programs.
// Passes know nothing of each other; a misspelt name here is a frame that
// silently draws nothing, so every user takes them from this one place.

namespace kyd {

inline constexpr const char* kMainPipeName = "mainPipe";
inline constexpr const char* kGhostPipeName = "ghostPipe";
inline constexpr const char* kCapturePipeName = "capturePipe";

inline constexpr const char* kOpaqueBatchesName = "Batches0";
inline constexpr const char* kGhostBatchesName = "Batches1";
// The selected items of the opaque list, and whether the lists are those of
// the frame before.
inline constexpr const char* kHighlightBatchesName = "HighlightBatches";
inline constexpr const char* kBatchesUnchangedName = "BatchesUnchanged";
// What a frame of the highlight alone redraws (kydHighlightRegion), and the
// copy of the last whole frame's picture it is drawn over.
inline constexpr const char* kHighlightRegionName = "HighlightRegion";
inline constexpr const char* kKeptPictureName = "KeptPicture";
// The opaque lighting of the last whole frame drawn with a selection.
inline constexpr const char* kKeptLightingName = "KeptLighting";
// The kept picture with the highlight at the low and the high end of its pulse.
inline constexpr const char* kPulseEndPictureNames[2] = {"PulseLowPicture", "PulseHighPicture"};

inline constexpr const char* kOpaqueTextureName = "TexOpaque";
inline constexpr const char* kGhostTextureName = "TexGhost";
inline constexpr const char* kOpaqueDepthName = "DepthOpaque";

inline constexpr const char* kMaterialShaderBase = "FatBuffer";
inline constexpr const char* kCaptureShaderBase = "FatBufferCapture";
inline constexpr const char* kLayerBlendProgram = "LayerBlend";
// "LayerBlend" built with USE_BLENDING: the program of frames with ghosts.
inline constexpr const char* kLayerBlendMixProgram = "LayerBlendNoGhost";
inline constexpr const char* kCopyDepthProgram = "CopyDepth";
// The blend of two pictures of the view, over the pulse's frames.
inline constexpr const char* kPulseBlendProgram = "PulseBlend";

// The G-buffer the main pipeline fills and lights.
inline constexpr const char* kGBufferNormalName = "GBUFFER_NORMAL";
inline constexpr const char* kGBufferSpecularName = "SPECULAR_RGB";
inline constexpr const char* kGBufferColorName = "COLOR_RGB";
inline constexpr const char* kGBufferDepthTextureName = "GBUFFER_DEPTH";

// Environment maps of every lighting pass, under the program's folder. One
// folder for all three: only a case-insensitive file system would make two
// spellings the same folder.
inline constexpr const char* kEnvironmentMapFolder = "./resources/EnvMaps";

} // namespace kyd
