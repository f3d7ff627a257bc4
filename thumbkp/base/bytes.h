// Numbers in files: little-endian (Intel order: BMP, PCX, the album file) and
// big-endian (Motorola order: IFF, MacPaint, Sun raster) reads and writes of
// 16- and 32-bit values at a byte pointer. The caller has checked that the
// bytes are there.
#pragma once

#include "platform/platform.h"

inline WORD GetLittleWord(const BYTE* p) { return (WORD)(p[0] | (p[1] << 8)); }
inline DWORD GetLittleDword(const BYTE* p) {
    return (DWORD)p[0] | ((DWORD)p[1] << 8) | ((DWORD)p[2] << 16) | ((DWORD)p[3] << 24);
}
inline WORD GetBigWord(const BYTE* p) { return (WORD)((p[0] << 8) | p[1]); }
inline DWORD GetBigDword(const BYTE* p) {
    return ((DWORD)p[0] << 24) | ((DWORD)p[1] << 16) | ((DWORD)p[2] << 8) | (DWORD)p[3];
}

inline void PutLittleWord(BYTE* p, WORD value) {
    p[0] = (BYTE)value;
    p[1] = (BYTE)(value >> 8);
}
inline void PutLittleDword(BYTE* p, DWORD value) {
    p[0] = (BYTE)value;
    p[1] = (BYTE)(value >> 8);
    p[2] = (BYTE)(value >> 16);
    p[3] = (BYTE)(value >> 24);
}
inline void PutBigWord(BYTE* p, WORD value) {
    p[0] = (BYTE)(value >> 8);
    p[1] = (BYTE)value;
}
inline void PutBigDword(BYTE* p, DWORD value) {
    p[0] = (BYTE)(value >> 24);
    p[1] = (BYTE)(value >> 16);
    p[2] = (BYTE)(value >> 8);
    p[3] = (BYTE)value;
}
