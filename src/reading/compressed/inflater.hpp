#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

namespace stepavg {

// The compressed forms that the in-file is read in, each told by its magic number.
enum class compressed_format { none, gzip, zstd, xz, bzip2 };

// The largest window that a zstd frame may ask for: 2^27 bytes, 128 MiB, which bounds the
// memory of one stream. zstd writes larger windows only when asked to (--long, --ultra levels).
inline constexpr int largest_zstd_window_log = 27;

// The most first bytes that a format's magic number needs (that of xz).
inline constexpr std::size_t magic_number_length = 6;

// The format whose magic number `first_bytes` begins with; none for any other text, and for
// fewer bytes than that magic number.
compressed_format format_of(std::span<const char> first_bytes);

// "gzip", "zstd", "xz", "bzip2"; empty for none.
std::string_view format_name(compressed_format format);

// What one step of an inflater did.
struct inflate_step {
    // Bytes taken from the compressed input and put into the output.
    std::size_t consumed = 0;
    std::size_t produced = 0;
    // Empty, or why the input cannot be inflated (a damaged block, a wrong checksum, data after
    // the last member that is not another member). The damage was found in the member that
    // begins taken_of_member() bytes before the first byte not consumed: an offset that every
    // library tells alike, however far it read into the member before it refused it.
    std::string_view error;
};

// Inflates one compressed format, its members (or frames, or streams) one after another as
// they follow each other in the input, in constant memory whatever the ratio.
class inflater {
public:
    virtual ~inflater() = default;

    // Takes what it can of `input` and puts inflated bytes into `output`; `last` says that
    // `input` is all that is left of the compressed input. A step that neither consumes nor
    // produces wants more input (or, with `last`, has nothing more to give). With `last`, the
    // start of a member too short to be one (a lone byte of a magic number) is refused as a
    // stream cut off, as the run refuses bytes left over at the end.
    virtual inflate_step inflate(std::span<const char> input, std::span<char> output, bool last) = 0;
    // True when the input taken so far ends exactly behind a complete member: the end of the
    // input there is the end of the stream; anywhere else the stream was cut off.
    virtual bool at_member_end() const = 0;
    // The bytes consumed of the member in progress, from its first byte: 0 between members.
    virtual std::uint64_t taken_of_member() const = 0;
    // Before the first step: the input begins behind a member that another inflater read (the
    // members before were inflated apart), so that what follows is read as it would be there.
    virtual void start_behind_a_member() {}
};

// The inflater of `format`; nothing when this build has no library for it. One whose library
// could not start (no memory) gives that as the error of its first step.
std::unique_ptr<inflater> make_inflater(compressed_format format);

// The inflater of each format (one file each); nothing when built without its library.
std::unique_ptr<inflater> make_gzip_inflater();
std::unique_ptr<inflater> make_zstd_inflater();
std::unique_ptr<inflater> make_xz_inflater();
std::unique_ptr<inflater> make_bzip2_inflater();

// The two inflaters of gzip, through ISA-L and through zlib; nothing when built without the
// library. make_gzip_inflater() gives the first of them that the build has.
std::unique_ptr<inflater> make_isal_gzip_inflater();
std::unique_ptr<inflater> make_zlib_gzip_inflater();

// The text of the errors that every format shares.
namespace inflate_errors {
inline constexpr std::string_view no_memory = "not enough memory to inflate";
inline constexpr std::string_view damaged = "the compressed data is damaged";
inline constexpr std::string_view not_a_member = "data after the last member that is not another member";
inline constexpr std::string_view cut_off = "the stream is cut off";
// Deflate data that breaks its own rules (a block, a code, a distance): ISA-L and zlib tell
// such faults apart by different rules, and may each find the same damage as another fault,
// so both say this, and a fault reads the same whichever library the build has.
inline constexpr std::string_view damaged_deflate_data = "the deflate data is damaged";
}  // namespace inflate_errors

}  // namespace stepavg
