#include "reading/compressed/inflater.hpp"

#if STEPAVG_HAVE_ISAL

#include <isa-l/igzip_lib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <new>
#include <string_view>

namespace stepavg {

namespace {

// ISA-L counts its buffers in uint32_t.
std::uint32_t isal_count(std::size_t count) {
    return static_cast<std::uint32_t>(std::min<std::size_t>(count, UINT32_MAX));
}

// ISA-L gives a code where zlib gives words; these are zlib's words for the faults of the header
// and the trailer, which both find alike, so that a fault reads the same whichever library the
// build has; every fault of the deflate data is inflate_errors::damaged_deflate_data.
namespace gzip_faults {
constexpr std::string_view not_gzip = "incorrect header check";
constexpr std::string_view unknown_method = "unknown compression method";
constexpr std::string_view reserved_flags = "unknown header flags set";
constexpr std::string_view header_checksum = "header crc mismatch";
constexpr std::string_view data_checksum = "incorrect data check";
constexpr std::string_view length_check = "incorrect length check";
}  // namespace gzip_faults

// A member begins with ID1 ID2 (1f 8b), CM (8, deflate) and FLG, whose three high bits are
// reserved. zlib refuses a member whose reserved bits are set; ISA-L reads it, so they are
// checked here.
constexpr std::size_t member_start_length = 4;
constexpr unsigned char deflate_method = 8;
constexpr unsigned char reserved_flag_bits = 0xe0;

// The trailer behind a member's deflate data: CRC-32 and ISIZE, little endian.
constexpr std::size_t trailer_length = 8;

std::uint32_t little_endian_u32(const unsigned char* bytes) {
    return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
           std::uint32_t{bytes[3]} << 24;
}

// The members of a gzip file one after another, as gzip -d reads them, through ISA-L. The
// header of each member is read here by isal_read_gzip_header() with a header record that
// lives as long as the member (its fields FEXTRA, FNAME, FCOMMENT skipped, FHCRC checked): the
// record that isal_inflate() would read it with lasts one call only, and a header cut between
// two calls then reads wrong (a valid member fed a byte at a time fails its checks).
// isal_inflate() then inflates the deflate data and checks the trailer, CRC-32 and ISIZE both.
class isal_gzip_inflater final : public inflater {
public:
    // The state holds the window and the decoding tables (85 KiB in ISA-L 2.30): on the heap,
    // and its lack is the error of the first step.
    isal_gzip_inflater() : state_(new (std::nothrow) inflate_state) {
        if (state_ != nullptr) isal_inflate_init(state_.get());
    }

    inflate_step inflate(std::span<const char> input, std::span<char> output, bool last) override {
        if (state_ == nullptr) return {0, 0, inflate_errors::no_memory};
        if (stage_ == stage::between_members) {
            if (const std::string_view fault = member_start_fault(input); !fault.empty()) return {0, 0, fault};
            // Fewer bytes than the start of a member wait for the rest; at the end of the input
            // they are a member cut off.
            if (input.size() < member_start_length)
                return {0, 0, last && !input.empty() ? inflate_errors::cut_off : ""};
            start_member();
        }
        state_->next_in = reinterpret_cast<std::uint8_t*>(const_cast<char*>(input.data()));
        state_->avail_in = isal_count(input.size());
        state_->next_out = reinterpret_cast<std::uint8_t*>(output.data());
        state_->avail_out = isal_count(output.size());
        std::string_view fault;
        if (stage_ == stage::header) fault = read_header();
        int status = ISAL_DECOMP_OK;
        if (fault.empty() && stage_ == stage::deflate_data) status = inflate_data();
        inflate_step step;
        step.produced = isal_count(output.size()) - state_->avail_out;
        // Having read ahead into its bit buffer, ISA-L may give back bytes at the end of a
        // member; on damaged data it can give back more than this step took, bytes of an earlier
        // step that are counted as taken already. Nothing right can follow there.
        if (state_->avail_in > isal_count(input.size())) {
            step.error = inflate_errors::damaged;
            return step;
        }
        step.consumed = isal_count(input.size()) - state_->avail_in;
        if (stage_ == stage::between_members) step.consumed -= bytes_read_past_the_member(step.consumed);
        keep_last_consumed(input.first(step.consumed));
        // A step reads within one member: the member that ended in it leaves nothing taken.
        member_taken_ = stage_ == stage::between_members ? 0 : member_taken_ + step.consumed;
        step.error = fault.empty() ? deflate_data_fault(status) : fault;
        return step;
    }

    bool at_member_end() const override { return stage_ == stage::between_members && members_ended_ > 0; }
    std::uint64_t taken_of_member() const override { return member_taken_; }
    void start_behind_a_member() override { members_ended_ = 1; }

private:
    enum class stage { between_members, header, deflate_data };

    // Why `input` cannot begin a member (as far as it goes); empty when it can.
    std::string_view member_start_fault(std::span<const char> input) const {
        const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(input[at]); };
        if ((!input.empty() && byte(0) != 0x1f) || (input.size() > 1 && byte(1) != 0x8b))
            return members_ended_ > 0 ? inflate_errors::not_a_member : gzip_faults::not_gzip;
        if (input.size() > 2 && byte(2) != deflate_method) return gzip_faults::unknown_method;
        if (input.size() > 3 && (byte(3) & reserved_flag_bits) != 0) return gzip_faults::reserved_flags;
        return {};
    }

    void start_member() {
        isal_inflate_reset(state_.get());
        // The header is read here; ISA-L checks the trailer.
        state_->crc_flag = ISAL_GZIP_NO_HDR_VER;
        isal_gzip_header_init(&header_);
        stage_ = stage::header;
    }

    // Reads what `state_` holds of the header; the fault of the header, if any.
    std::string_view read_header() {
        const int status = isal_read_gzip_header(state_.get(), &header_);
        if (status == ISAL_DECOMP_OK) stage_ = stage::deflate_data;
        else if (status == ISAL_INCORRECT_CHECKSUM) return gzip_faults::header_checksum;
        else if (status == ISAL_UNSUPPORTED_METHOD) return gzip_faults::unknown_method;
        else if (status != ISAL_END_INPUT) return gzip_faults::not_gzip;
        return {};
    }

    // Inflates what `state_` holds of the deflate data and the trailer; ISA-L's status.
    int inflate_data() {
        const int status = isal_inflate(state_.get());
        if (status == ISAL_DECOMP_OK && state_->block_state == ISAL_BLOCK_FINISH) {
            stage_ = stage::between_members;
            ++members_ended_;
        }
        return status;
    }

    // The fault that `status` of isal_inflate() tells, once the bytes of the step are kept.
    std::string_view deflate_data_fault(int status) const {
        switch (status) {
        case ISAL_DECOMP_OK: return {};
        case ISAL_INVALID_BLOCK:
        case ISAL_INVALID_SYMBOL:
        case ISAL_INVALID_LOOKBACK: return inflate_errors::damaged_deflate_data;
        case ISAL_INCORRECT_CHECKSUM: return trailer_fault();
        default: return inflate_errors::damaged;
        }
    }

    // ISA-L checks the CRC-32 and ISIZE together; which of them is wrong is told by the
    // trailer, the eight bytes last consumed.
    std::string_view trailer_fault() const {
        const std::uint32_t crc = little_endian_u32(last_consumed_.data());
        return crc != state_->crc ? gzip_faults::data_checksum : gzip_faults::length_check;
    }

    // The whole bytes behind the member that ISA-L holds in its bit buffer, given back so that
    // the next member starts at its first byte; at most `consumed`, the bytes of this step.
    // ISA-L 2.30 holds none there (measured on members cut into pieces of every size), but
    // its interface does not promise it.
    std::size_t bytes_read_past_the_member(std::size_t consumed) const {
        const std::size_t held = state_->read_in_length > 0 ? static_cast<std::size_t>(state_->read_in_length) / 8 : 0;
        return std::min(held, consumed);
    }

    // The last bytes consumed, for trailer_fault(); cheap beside the inflating of a step.
    void keep_last_consumed(std::span<const char> consumed) {
        const std::size_t taken = std::min(consumed.size(), last_consumed_.size());
        std::memmove(last_consumed_.data(), last_consumed_.data() + taken, last_consumed_.size() - taken);
        std::memcpy(last_consumed_.data() + last_consumed_.size() - taken, consumed.data() + consumed.size() - taken,
                    taken);
    }

    std::unique_ptr<inflate_state> state_;
    isal_gzip_header header_{};
    stage stage_ = stage::between_members;
    std::uint64_t members_ended_ = 0;
    std::uint64_t member_taken_ = 0;
    std::array<unsigned char, trailer_length> last_consumed_{};
};

}  // namespace

std::unique_ptr<inflater> make_isal_gzip_inflater() { return std::make_unique<isal_gzip_inflater>(); }

}  // namespace stepavg

#else

namespace stepavg {

std::unique_ptr<inflater> make_isal_gzip_inflater() { return nullptr; }

}  // namespace stepavg

#endif
