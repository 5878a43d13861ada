#include "reading/compressed/inflater.hpp"

#include <algorithm>
#include <array>

namespace stepavg {

namespace {

struct magic_number {
    compressed_format format;
    std::string_view bytes;
};

// gzip: ID1 ID2 and the method deflate; zstd: the frame's magic number, little endian (or a
// skippable frame's, below); xz:
// the stream header's magic; bzip2: "BZh" and a block size from 1 to 9 (checked by the library).
constexpr std::array<magic_number, 4> magic_numbers{{
    {compressed_format::gzip, std::string_view("\x1f\x8b\x08", 3)},
    {compressed_format::zstd, std::string_view("\x28\xb5\x2f\xfd", 4)},
    {compressed_format::xz, std::string_view("\xfd\x37\x7a\x58\x5a\x00", 6)},
    {compressed_format::bzip2, std::string_view("BZh", 3)},
}};

// A zstd file may begin with a skippable frame (as those that carry the sizes of the frames
// of a file compressed on several threads): its magic number is 0x184D2A50 to 0x184D2A5F.
bool starts_with_skippable_frame(std::string_view first) {
    return first.size() >= 4 && (static_cast<unsigned char>(first[0]) & 0xF0) == 0x50 &&
           first.substr(1, 3) == "\x2a\x4d\x18";
}

}  // namespace

compressed_format format_of(std::span<const char> first_bytes) {
    const std::string_view first(first_bytes.data(), first_bytes.size());
    if (starts_with_skippable_frame(first)) return compressed_format::zstd;
    for (const magic_number& magic : magic_numbers) {
        static_assert(magic_number_length >= 6);
        if (first.starts_with(magic.bytes)) return magic.format;
    }
    return compressed_format::none;
}

std::string_view format_name(compressed_format format) {
    switch (format) {
    case compressed_format::gzip: return "gzip";
    case compressed_format::zstd: return "zstd";
    case compressed_format::xz: return "xz";
    case compressed_format::bzip2: return "bzip2";
    case compressed_format::none: break;
    }
    return {};
}

std::unique_ptr<inflater> make_inflater(compressed_format format) {
    switch (format) {
    case compressed_format::gzip: return make_gzip_inflater();
    case compressed_format::zstd: return make_zstd_inflater();
    case compressed_format::xz: return make_xz_inflater();
    case compressed_format::bzip2: return make_bzip2_inflater();
    case compressed_format::none: break;
    }
    return nullptr;
}

}  // namespace stepavg
