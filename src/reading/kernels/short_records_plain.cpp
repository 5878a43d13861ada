/*
 * Walks tokens and fields in step, each record's integers before its other numbers, and stops
 * after the first record with a token that is no short form.
 */
#include "reading/kernels/short_token_vectors.hpp"

#include "reading/record_batch.hpp"
#include "reading/short_number_forms.hpp"

namespace stepavg {

// The short forms of records one token at a time, for processors without the vector reads.
std::size_t read_short_records_plain(const char* origin, const std::uint32_t* bounds, record_batch& batch,
                                     std::size_t record_count) {
    double* field = batch.fields().data();
    for (std::size_t record = 0; record < record_count; ++record) {
        bool short_forms = true;
        for (std::size_t k = 0; k < batch.integer_count(); ++k, ++field, bounds += 2) {
            const std::size_t length = bounds[1] - bounds[0];
            std::int32_t value = 0;
            // The length is tested first, so a token beyond the limit is not parsed and its field
            // becomes 0.
            short_forms &= length <= short_token_limit && read_short_integer_token(origin + bounds[0], length, value);
            *field = value;
        }
        for (std::size_t k = 0; k < batch.number_count(); ++k, ++field, bounds += 2) {
            const std::size_t length = bounds[1] - bounds[0];
            short_forms &= length <= short_token_limit && read_short_decimal_token(origin + bounds[0], length, *field);
        }
        // Tested once per record, after all its tokens: a fault in the third record returns 2, the
        // records before it.
        if (!short_forms) return record;
    }
    return record_count;
}

}  // namespace stepavg
