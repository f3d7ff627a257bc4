/*
 * Takes one member through the decoder piece by piece, hands each piece to the sink and to the
 * running CRC, and turns a failed status into the text shown to the user.
 */
#include "ksetup/expandmember.h"

#include <algorithm>

#include "ksetup/crc16.h"
#include "ksetup/setuptexts.h"

CmpStatus ExpandMember(CmpInput& input, const CmpMember& member, Lh5Decoder& decoder, CmpPieceSink& sink) {
    input.LimitPacked(member.packedSize);
    CmpStatus status = decoder.Start(&input);
    uint32_t left = member.expandedSize;
    uint16_t crc = 0;
    while (status == CmpStatus::Ok && left > 0) {
        status = sink.BeforePiece();
        if (status != CmpStatus::Ok) break;
        // A member of 20000 bytes goes as pieces of 8192, 8192 and 3616 bytes.
        const unsigned piece = (unsigned)std::min<uint32_t>(left, Lh5Decoder::WINDOW_BYTES);
        status = decoder.ExpandBytes(piece);
        if (status != CmpStatus::Ok) break;
        const uint8_t* pieces[2] = {decoder.FirstPiece(), decoder.SecondPiece()};
        const unsigned counts[2] = {decoder.FirstPieceBytes(), decoder.SecondPieceBytes()};
        for (int part = 0; part < 2 && status == CmpStatus::Ok; ++part) {
            if (counts[part] == 0) continue;
            if (!sink.Write(pieces[part], counts[part])) status = CmpStatus::WriteError;
            crc = UpdateCrc16(crc, pieces[part], counts[part]);
        }
        left -= piece;
    }
    if (status != CmpStatus::Ok) return status;
    if (crc != member.crc) return CmpStatus::Corrupt;
    // Decoding may stop short of the member's packed end, so what is left is passed over and the
    // next header can be read.
    return input.SkipPacked();
}

const char* CmpStatusText(CmpStatus status) {
    switch (status) {
    case CmpStatus::ReadError: return SETUP_TEXT_READ_ERROR;
    case CmpStatus::WriteError: return SETUP_TEXT_WRITE_ERROR;
    default: return SETUP_TEXT_CRC_ERROR;
    }
}
