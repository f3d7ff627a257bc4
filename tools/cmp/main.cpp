// thumbkp-cmp: makes and reads the installer's compressed archives.
//   thumbkp-cmp pack ARCHIVE FILE...       one member per file, then the end byte
//   thumbkp-cmp pack --single ARCHIVE FILE one member, no end byte (setup.inf)
//   thumbkp-cmp list ARCHIVE
//   thumbkp-cmp expand ARCHIVE DIR         every member into DIR, with the
//                                          installer's checks and texts
// Exit 0 on success, 1 on a failure (text on stderr), 2 on wrong use.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <utime.h>

#include "ksetup/cmpmember.h"
#include "ksetup/crc16.h"
#include "ksetup/expandmember.h"
#include "ksetup/setuptexts.h"
#include "tools/cmp/lh5pack.h"

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: thumbkp-cmp pack [--single] ARCHIVE FILE...\n"
                 "       thumbkp-cmp list ARCHIVE\n"
                 "       thumbkp-cmp expand ARCHIVE DIR\n");
    return 2;
}

int Fail(const std::string& text) {
    std::fprintf(stderr, "%s\n", text.c_str());
    return 1;
}

std::string BaseName(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// An 8.3 name: one to eight characters, optionally a dot and one to three.
bool IsShortName(const std::string& name) {
    const size_t dot = name.find('.');
    const std::string stem = name.substr(0, dot);
    const std::string extension = dot == std::string::npos ? "" : name.substr(dot + 1);
    if (stem.empty() || stem.size() > 8 || extension.size() > 3) return false;
    if (dot != std::string::npos && extension.empty()) return false;
    for (char c : stem + extension) {
        const unsigned char u = (unsigned char)c;
        if (!(std::isalnum(u) || std::strchr("_-!#$%&'()@^`{}~", c))) return false;
    }
    return true;
}

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* bytes) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    uint8_t piece[10240];
    size_t count;
    while ((count = std::fread(piece, 1, sizeof piece, file)) > 0) bytes->insert(bytes->end(), piece, piece + count);
    const bool ok = !std::ferror(file);
    std::fclose(file);
    return ok;
}

int Pack(int argc, char** argv) {
    int first = 0;
    const bool single = argc > 0 && std::strcmp(argv[0], "--single") == 0;
    if (single) first = 1;
    // An archive of no members (only the end byte) is allowed.
    if (argc - first < 1 || (single && argc - first != 2)) return Usage();
    const std::string archive = argv[first];
    std::string out;
    for (int index = first + 1; index < argc; ++index) {
        const std::string path = argv[index];
        std::string name = BaseName(path);
        for (char& c : name) c = (char)std::toupper((unsigned char)c);
        if (!IsShortName(name)) {
            std::fprintf(stderr, "%s: not an 8.3 file name\n", path.c_str());
            return 2;
        }
        std::vector<uint8_t> bytes;
        struct stat status;
        if (stat(path.c_str(), &status) != 0 || !ReadWholeFile(path, &bytes)) return Fail(path + ": cannot read");
        const std::vector<uint8_t> packed = CompressLh5(bytes.data(), bytes.size());
        CmpMember member = {};
        member.packedSize = (uint32_t)packed.size();
        member.expandedSize = (uint32_t)bytes.size();
        member.timeStamp = (uint32_t)status.st_mtime;
        member.crc = UpdateCrc16(0, bytes.data(), bytes.size());
        std::memcpy(member.name, name.c_str(), name.size() + 1);
        out += CmpMemberHeaderBytes(member);
        out.append((const char*)packed.data(), packed.size());
    }
    if (!single) out.push_back('\0');
    FILE* file = std::fopen(archive.c_str(), "wb");
    if (!file) return Fail(SETUP_TEXT_CREATE_PREFIX + archive + ".");
    const bool written = std::fwrite(out.data(), 1, out.size(), file) == out.size();
    if (std::fclose(file) != 0 || !written) {
        std::remove(archive.c_str());
        return Fail(SETUP_TEXT_WRITE_ERROR);
    }
    return 0;
}

// Walks the archive's members: `visit` gets each header with the input at
// its packed data and leaves it at the next member. A file that ends right
// after its first member is a setup.inf (no end byte).
template <typename Visit>
int WalkArchive(const std::string& archive, Visit visit) {
    FILE* file = std::fopen(archive.c_str(), "rb");
    if (!file) return Fail(archive + ": cannot open");
    CmpFileSource source(file);
    auto input = std::make_unique<CmpInput>(&source);
    int result = 0;
    for (int members = 0;; ++members) {
        if (members == 1 && input->AtEnd()) break;
        CmpMember member;
        const CmpStatus status = ReadCmpMember(*input, true, &member);
        if (status == CmpStatus::End) break;
        if (status != CmpStatus::Ok) {
            result = Fail(CmpStatusText(status));
            break;
        }
        result = visit(*input, member);
        if (result != 0) break;
    }
    std::fclose(file);
    return result;
}

int List(int argc, char** argv) {
    if (argc != 1) return Usage();
    return WalkArchive(argv[0], [](CmpInput& input, const CmpMember& member) {
        const time_t stamp = (time_t)member.timeStamp;
        char when[32];
        std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", std::gmtime(&stamp));
        std::printf("%-12s %10u %10u %s %04X\n", member.name, member.expandedSize, member.packedSize, when,
                    member.crc);
        input.LimitPacked(member.packedSize);
        return input.SkipPacked() == CmpStatus::Ok ? 0 : Fail(SETUP_TEXT_READ_ERROR);
    });
}

int Expand(int argc, char** argv) {
    if (argc != 2) return Usage();
    const std::string directory = argv[1];
    auto decoder = std::make_unique<Lh5Decoder>();
    const int result = WalkArchive(argv[0], [&](CmpInput& input, const CmpMember& member) {
        const std::string path = directory + "/" + member.name;
        FILE* out = std::fopen(path.c_str(), "wb");
        if (!out) return Fail(SETUP_TEXT_CREATE_PREFIX + path + ".");
        CmpFileSink sink(out);
        CmpStatus status = ExpandMember(input, member, *decoder, sink);
        if (std::fclose(out) != 0 && status == CmpStatus::Ok) status = CmpStatus::WriteError;
        // The file keeps its stamp even when its CRC is wrong: it stays, as
        // the installer leaves it.
        struct utimbuf times;
        times.actime = times.modtime = (time_t)member.timeStamp;
        utime(path.c_str(), &times);
        return status == CmpStatus::Ok ? 0 : Fail(CmpStatusText(status));
    });
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage();
    const std::string command = argv[1];
    if (command == "pack") return Pack(argc - 2, argv + 2);
    if (command == "list") return List(argc - 2, argv + 2);
    if (command == "expand") return Expand(argc - 2, argv + 2);
    return Usage();
}
