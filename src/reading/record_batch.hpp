#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "reading/kernels/short_token_vectors.hpp"

namespace stepavg {

// Room for several records of the same layout, read at once: per record `integer_count`
// integers, then `number_count` numbers, all stored as doubles, record after record. The
// integers are those of the short forms, at most short_token_limit characters, so their doubles
// are exact. The vector reads store a field for each token they read at once, and may go on
// beyond the last record by all but one of them.
class record_batch {
public:
    // Fields stored beyond the last record's at most.
    static constexpr std::size_t overrun = tokens_per_vector_read - 1;

    // Room for `record_room` records, of which one read takes `read_room` at most. The fields
    // are not cleared: each is written before it is read, and pages of a large batch that no
    // read reaches are never touched.
    record_batch(std::size_t integer_count, std::size_t number_count, std::size_t record_room,
                 std::size_t read_room = SIZE_MAX)
        : integer_count_(integer_count), number_count_(number_count), record_room_(record_room),
          read_room_(std::min(read_room, record_room)), field_capacity_(record_room * field_count() + overrun),
          fields_(std::make_unique_for_overwrite<double[]>(field_capacity_)),
          integer_lanes_(read_room_ * field_count() + overrun) {
        for (std::size_t field = 0; field < integer_lanes_.size(); ++field)
            integer_lanes_[field] = field % field_count() < integer_count ? -1 : 0;
    }

    std::size_t integer_count() const { return integer_count_; }
    std::size_t number_count() const { return number_count_; }
    std::size_t field_count() const { return integer_count_ + number_count_; }
    // How many more records the batch holds, at most the room of one read.
    std::size_t room() const { return field_count() == 0 ? 0 : std::min(record_room_ - kept_, read_room_); }
    // True when no record can be added.
    bool full() const { return kept_ == record_room_; }

    // The fields of the records to be read, behind those kept, and for each all ones when it
    // is an integer (else zero). The kept records fill whole records, so the lanes of the
    // next read start as those of the first.
    std::span<double> fields() {
        return std::span<double>(fields_.get(), field_capacity_).subspan(kept_ * field_count());
    }
    std::span<const std::int64_t> integer_lanes() const { return integer_lanes_; }

    // A batch that collects the records of many reads keeps those read, and the next read
    // goes behind them. Records are counted from the first, kept or not.
    void keep(std::size_t records) { kept_ += records; }
    std::size_t kept() const { return kept_; }
    // Keeps only the first `records`, so that the next read goes behind them.
    void keep_only(std::size_t records) { kept_ = std::min(kept_, records); }
    void clear() { kept_ = 0; }

    std::span<const double> integers_of(std::size_t record) const {
        return all_fields().subspan(record * field_count(), integer_count_);
    }
    std::span<const double> numbers_of(std::size_t record) const {
        return all_fields().subspan(record * field_count() + integer_count_, number_count_);
    }
    // The numbers from `record` on, `count` records: each record's numbers, then the next
    // record's integers, which a reader passes over with the stride field_count().
    std::span<const double> numbers_from(std::size_t record, std::size_t count) const {
        if (count == 0) return {};
        return all_fields().subspan(record * field_count() + integer_count_,
                                    (count - 1) * field_count() + number_count_);
    }

private:
    std::size_t integer_count_;
    std::size_t number_count_;
    std::span<const double> all_fields() const { return {fields_.get(), field_capacity_}; }

    std::size_t record_room_;
    std::size_t read_room_;
    std::size_t kept_ = 0;
    std::size_t field_capacity_;
    std::unique_ptr<double[]> fields_;
    std::vector<std::int64_t> integer_lanes_;
};

}  // namespace stepavg
