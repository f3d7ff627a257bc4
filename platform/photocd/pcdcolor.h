// PhotoYCC to RGB in 16.16 fixed point:
//   L = 1.3584 Y,  c1 = 2.2179 (C1 - 156),  c2 = 1.8215 (C2 - 137)
//   R = L + c2,  G = L - 0.194 c1 - 0.509 c2,  B = L + c1
// rounded and clamped to 0..255.
#pragma once

namespace pcdcolor {
constexpr int ONE = 1 << 16;
constexpr int LUMA = 89024;       // 1.3584
constexpr int CHROMA1 = 145352;   // 2.2179
constexpr int CHROMA2 = 119374;   // 1.8215
constexpr int GREEN1 = 28198;     // 0.194 * 2.2179
constexpr int GREEN2 = 60761;     // 0.509 * 1.8215

inline unsigned char Clamp(int fixed) {
    const int value = (fixed + ONE / 2) >> 16;
    return (unsigned char)(value < 0 ? 0 : value > 255 ? 255 : value);
}
}  // namespace pcdcolor

// `rgb` receives red, green, blue.
inline void YccToRgb(int luma, int chroma1, int chroma2, unsigned char* rgb) {
    using namespace pcdcolor;
    const int l = LUMA * luma;
    const int c1 = chroma1 - 156, c2 = chroma2 - 137;
    rgb[0] = Clamp(l + CHROMA2 * c2);
    rgb[1] = Clamp(l - GREEN1 * c1 - GREEN2 * c2);
    rgb[2] = Clamp(l + CHROMA1 * c1);
}
