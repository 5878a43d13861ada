#include "reading/compressed/inflater.hpp"

#include <algorithm>
#include <array>

namespace stepavg {

namespace {

struct magic_number {
    compressed_format format;
    std::string_view bytes;
};

// gzip: ID1 ID2 and the method deflate; zstd: the frame's magic number, little endian; xz:
// the stream header's magic; bzip2: "BZh" and a block size from 1 to 9 (checked by the library).
constexpr std::array<magic_number, 4> magic_numbers{{
    {compressed_format::gzip, std::string_view("\x1f\x8b\x08", 3)},
    {compressed_format::zstd, std::string_view("\x28\xb5\x2f\xfd", 4)},
    {compressed_format::xz, std::string_view("\xfd\x37\x7a\x58\x5a\x00", 6)},
    {compressed_format::bzip2, std::string_view("BZh", 3)},
}};

}  // namespace

compressed_format format_of(std::span<const char> first_bytes) {
    const std::string_view first(first_bytes.data(), first_bytes.size());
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
