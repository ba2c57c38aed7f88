// What every material effect shares: the defaults of the macros a variant
// may leave out, and the register map of the constant arrays c[] (the
// renderer's Registers, one name per register).
#ifndef TEXCOORDS
#define TEXCOORDS 0
#endif
#ifndef LIGHTS
#define LIGHTS 0
#endif
#ifndef UV_FROM_POSITION
#define UV_FROM_POSITION 0
#endif
#ifndef MOD_X
#define MOD_X 2
#endif

// Vertex stage.
#define VS_SUN_DIRECTION 1
#define VS_SUN_COLOUR 2
#define VS_AMBIENT 3
#define VS_HAZE 4
#define VS_HAZE_LIMITS 5
#define VS_CAMERA 6
#define VS_TEXTURE_MATRIX 7
#define VS_VIEW_PROJECTION 9
#define VS_WORLD 13
#define VS_WIND 16
#define VS_LIGHTS 19
#define VS_SKIN_LIGHTS 88
#define VS_FOG_MAP 96
#define VS_SHADOW_MATRIX 88

// Pixel stage.
#define PS_SUN_COLOUR 1
#define PS_TEXTURE_FACTOR 2
#define PS_MORPH_FIRST 3
#define PS_MORPH_SECOND 4
#define PS_FOG_AMOUNT 6
#define PS_FOG_BRIGHTNESS 7
#define PS_SATURATION 10

#if defined(SHADOW) || defined(CROSS_SHADOW)
#define SHADOW_RECEIVER
#endif
#if defined(FOGMAP) || defined(FOG_OF_WAR)
#define FOG_MAPPED
#endif

// Interpolators: colour 0 the lit vertex colour (half scale outside sprites,
// so a doubling pixel stage can brighten up to twice), colour 1 the sun's
// share for the shadow test, coordinate sets 0 and 1 the textures, 2 the
// mask, 3 the fog map, 4 the shadow map (projective).
