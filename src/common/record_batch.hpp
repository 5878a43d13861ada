#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "common/short_token_vectors.hpp"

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

    record_batch(std::size_t integer_count, std::size_t number_count, std::size_t record_room)
        : integer_count_(integer_count), number_count_(number_count), record_room_(record_room),
          fields_(record_room * field_count() + overrun), integer_lanes_(fields_.size()) {
        for (std::size_t field = 0; field < integer_lanes_.size(); ++field)
            integer_lanes_[field] = field % field_count() < integer_count ? -1 : 0;
    }

    std::size_t integer_count() const { return integer_count_; }
    std::size_t number_count() const { return number_count_; }
    std::size_t field_count() const { return integer_count_ + number_count_; }
    // How many more records the batch holds.
    std::size_t room() const { return field_count() == 0 ? 0 : record_room_ - kept_; }

    // The fields of the records to be read, behind those kept, and for each all ones when it
    // is an integer (else zero).
    std::span<double> fields() { return std::span<double>(fields_).subspan(kept_ * field_count()); }
    std::span<const std::int64_t> integer_lanes() const {
        return std::span<const std::int64_t>(integer_lanes_).subspan(kept_ * field_count());
    }

    // A batch that collects the records of many reads keeps those read, and the next read
    // goes behind them. Records are counted from the first, kept or not.
    void keep(std::size_t records) { kept_ += records; }
    std::size_t kept() const { return kept_; }
    void clear() { kept_ = 0; }

    std::span<const double> integers_of(std::size_t record) const {
        return std::span<const double>(fields_).subspan(record * field_count(), integer_count_);
    }
    std::span<const double> numbers_of(std::size_t record) const {
        return std::span<const double>(fields_).subspan(record * field_count() + integer_count_, number_count_);
    }
    // The numbers from `record` on, `count` records: each record's numbers, then the next
    // record's integers, which a reader passes over with the stride field_count().
    std::span<const double> numbers_from(std::size_t record, std::size_t count) const {
        if (count == 0) return {};
        return std::span<const double>(fields_).subspan(record * field_count() + integer_count_,
                                                        (count - 1) * field_count() + number_count_);
    }

private:
    std::size_t integer_count_;
    std::size_t number_count_;
    std::size_t record_room_;
    std::size_t kept_ = 0;
    std::vector<double> fields_;
    std::vector<std::int64_t> integer_lanes_;
};

}  // namespace stepavg
