// The number kernels against the general reads, which are the reference: the short forms of one
// whole token, the short form of a number read up to the end of the bytes at hand, and the
// vector read of whole records. A kernel may decline a token; when it takes one, it gives the
// value of the general read bit for bit (an integer, its value), and only for a token that the
// general read takes whole (a number read to a limit: as far as the general read takes it).
// The tokens are every one of up to six characters over an alphabet that meets each branch of
// the kernels, and random longer ones over every digit and the bytes next to the digits.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "reading/kernels/reading_kernels.hpp"
#include "reading/kernels/short_token_vectors.hpp"
#include "reading/kernels/token_index.hpp"
#include "reading/number_scan.hpp"
#include "reading/record_batch.hpp"
#include "reading/short_number_forms.hpp"

namespace {

using stepavg::integer_scan_result;
using stepavg::number_scan_result;
using stepavg::readable_beyond_limit;
using stepavg::short_token_limit;

using token_list = std::vector<std::string>;
using token_check = std::function<void(const token_list&)>;
constexpr std::size_t tokens_per_check = 4096;

// Digits at both ends of their range and one between, the point, both signs, the exponent letter,
// and the bytes just below '0' and just above '9', where a test for digits made of carries
// and borrows goes wrong first.
constexpr std::string_view short_alphabet = "019.-+e/:";
constexpr std::size_t longest_enumerated = 6;

// Every token of 1 to longest_enumerated characters over short_alphabet, in lists.
void for_every_short_token(const token_check& check) {
    token_list tokens;
    for (std::size_t length = 1; length <= longest_enumerated; ++length) {
        std::vector<std::size_t> letters(length, 0);
        for (;;) {
            std::string token(length, ' ');
            for (std::size_t i = 0; i < length; ++i) token[i] = short_alphabet[letters[i]];
            tokens.push_back(std::move(token));
            if (tokens.size() == tokens_per_check) {
                check(tokens);
                if (::testing::Test::HasFailure()) return;
                tokens.clear();
            }
            std::size_t place = 0;
            while (place < length && ++letters[place] == short_alphabet.size()) letters[place++] = 0;
            if (place == length) break;
        }
    }
    if (!tokens.empty()) check(tokens);
}

// The longest token that the read to a limit takes: a sign and seven digits on either side of the point.
constexpr std::size_t longest_random = 16;

// Random tokens up to longest_random characters: mostly digits, so that many are numbers, with a
// sign in front of a third of them; the other bytes include 'E' and bytes with the high bit set.
void for_random_tokens(const token_check& check) {
    constexpr std::string_view others = ".-+eE/:x\xb0\xb9";
    std::mt19937_64 random(20240613);
    std::uniform_int_distribution<std::size_t> length_of(1, longest_random);
    std::uniform_int_distribution<int> percent(0, 99);
    std::uniform_int_distribution<std::size_t> other_of(0, others.size() - 1);
    std::uniform_int_distribution<int> digit_of(0, 9);
    token_list tokens;
    for (int round = 0; round < 50; ++round) {
        for (std::size_t i = 0; i < tokens_per_check; ++i) {
            std::string token(length_of(random), ' ');
            for (char& c : token) {
                const int roll = percent(random);
                c = roll < 80 ? static_cast<char>('0' + digit_of(random)) : roll < 88 ? '.' : others[other_of(random)];
            }
            if (percent(random) < 33) token[0] = percent(random) < 70 ? '-' : '+';
            tokens.push_back(std::move(token));
        }
        check(tokens);
        if (::testing::Test::HasFailure()) return;
        tokens.clear();
    }
}

std::string printable(std::string_view token) {
    std::string shown = "\"";
    for (const char c : token) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            constexpr char hex[] = "0123456789abcdef";
            shown += "\\x";
            shown += hex[static_cast<unsigned char>(c) >> 4];
            shown += hex[static_cast<unsigned char>(c) & 0xF];
        } else {
            shown += c;
        }
    }
    return shown + "\"";
}

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The bytes that the reads see: a text, the stop byte where the bytes read so far end, and the
// bytes behind it that the reads may load. Those hold digits, so that a read that used them
// would give another value, and end where the allocation ends, so that the sanitizer build sees
// a load beyond them.
class input_bytes {
public:
    explicit input_bytes(std::size_t longest_text) : bytes_(longest_text + readable_beyond_limit) {}

    // Places the text, and a blank behind it when asked; returns where it begins.
    const char* place(std::string_view text, bool blank_behind = false) {
        char* const limit = bytes_.data() + bytes_.size() - readable_beyond_limit;
        begin_ = limit - text.size() - (blank_behind ? 1 : 0);
        std::memcpy(begin_, text.data(), text.size());
        if (blank_behind) begin_[text.size()] = ' ';
        *limit = '\0';
        std::memset(limit + 1, '9', readable_beyond_limit - 1);
        return begin_;
    }
    const char* begin() const { return begin_; }
    const char* limit() const { return bytes_.data() + bytes_.size() - readable_beyond_limit; }

private:
    std::vector<char> bytes_;
    char* begin_ = nullptr;
};

// What the general reads make of a token with white space behind it.
struct general_reads {
    explicit general_reads(std::string_view token) : length(token.size()) {
        char text[64];
        std::memcpy(text, token.data(), token.size());
        text[token.size()] = ' ';
        number = stepavg::scan_number(std::string_view(text, token.size() + 1));
        integer = stepavg::scan_integer(std::string_view(text, token.size() + 1));
    }
    bool number_whole() const { return number.stored && number.consumed == length; }
    bool integer_whole() const { return integer.stored && integer.consumed == length; }

    std::size_t length;
    number_scan_result number;
    integer_scan_result integer;
};

// The room for one token with white space behind it.
constexpr std::size_t token_room = 32;
static_assert(longest_random < token_room);

// What is wrong with the one-token kernels' reads of the token; empty when nothing is.
std::string one_token_fault(const std::string& token, input_bytes& input) {
    const general_reads general(token);
    const char* const followed = input.place(token, true);
    if (token.size() <= short_token_limit) {
        double number = 0.0;
        if (stepavg::read_short_decimal_token(followed, token.size(), number)) {
            if (!general.number_whole()) return "read_short_decimal_token takes a token that is not a whole number";
            if (!same_bits(number, general.number.value)) return "read_short_decimal_token gives another value";
        }
        std::int32_t integer = 0;
        if (stepavg::read_short_integer_token(followed, token.size(), integer)) {
            if (!general.integer_whole()) return "read_short_integer_token takes a token that is not a whole integer";
            if (integer != general.integer.value) return "read_short_integer_token gives another value";
        }
    }
    // With white space behind the token, and with the bytes read so far ending right behind
    // it, where the number might go on: then it must stop before the end or decline.
    const char* p = followed;
    double number = 0.0;
    if (stepavg::read_short_decimal(p, input.limit(), number)) {
        if (!general.number.stored || static_cast<std::size_t>(p - followed) != general.number.consumed)
            return "read_short_decimal takes what the general read does not";
        if (!same_bits(number, general.number.value)) return "read_short_decimal gives another value";
    }
    const char* const at_end = input.place(token);
    p = at_end;
    if (stepavg::read_short_decimal(p, input.limit(), number)) {
        if (p == input.limit()) return "read_short_decimal takes a number that may go on beyond the limit";
        if (static_cast<std::size_t>(p - at_end) != general.number.consumed)
            return "read_short_decimal with the limit behind the token takes what the general read does not";
        if (!same_bits(number, general.number.value))
            return "read_short_decimal with the limit behind the token gives another value";
    }
    return {};
}

void check_one_token_kernels(const token_list& tokens) {
    input_bytes input(token_room);
    for (const std::string& token : tokens) {
        const std::string fault = one_token_fault(token, input);
        ASSERT_TRUE(fault.empty()) << printable(token) << ": " << fault;
    }
}

// Records of one integer and two numbers: with three fields to a record, the records start in
// every lane of the vector reads. Each token stands in two records, once as the integer and once
// as a number, in a field that moves from token to token; the other fields hold forms that every
// kernel takes. The vector reads must take the records up to the first whose token the
// one-token kernels decline, or that is one of the two forms that the vector reads leave to
// the general reads, and give the values of the general reads.
class vector_record_check {
public:
    explicit vector_record_check(const stepavg::reading_kernels& kernels) : kernels_(kernels) {}

    void operator()(const token_list& tokens) {
        make_records(tokens);
        const auto text_size = static_cast<std::size_t>(text_end_ - text_.data());
        input_.place(std::string_view(text_.data(), text_size));
        index_.build(input_.begin(), input_.limit(), true, kernels_.find_token_bounds);
        ASSERT_EQ(index_.count, records_.size() * fields);
        for (std::size_t first = 0; first < records_.size();) {
            const std::size_t read = kernels_.read_short_records(
                index_.origin, index_.bounds.data() + 2 * first * fields, batch_, records_.size() - first);
            std::size_t expected = first;
            while (expected < records_.size() && records_[expected].vector_takes) ++expected;
            ASSERT_EQ(first + read, expected)
                << "reading from the record of " << shown(tokens, first) << ": the first record "
                << (first + read < expected ? "declined holds " : "taken beyond holds ")
                << shown(tokens, std::min(first + read, expected));
            for (std::size_t record = 0; record < read; ++record) {
                const record_under_test& under_test = records_[first + record];
                const double* const values = batch_.fields().data() + record * fields;
                for (std::size_t field = 0; field < fields; ++field) {
                    const general_reads& general =
                        field == under_test.place ? token_reads_[under_test.token] : filler_reads_[field];
                    const bool same = field < integers
                                          ? general.integer_whole() && values[field] == general.integer.value
                                          : general.number_whole() && same_bits(values[field], general.number.value);
                    ASSERT_TRUE(same) << shown(tokens, first + record) << ", field " << field;
                }
            }
            first += read + 1;
        }
    }

private:
    const stepavg::reading_kernels& kernels_;
    static constexpr std::size_t integers = 1;
    static constexpr std::size_t numbers = 2;
    static constexpr std::size_t fields = integers + numbers;
    static constexpr std::size_t record_room = 2 * tokens_per_check;

    struct record_under_test {
        std::size_t token;
        std::size_t place;
        bool vector_takes;
    };

    void make_records(const token_list& tokens) {
        records_.clear();
        token_reads_.clear();
        text_end_ = text_.data();
        for (std::size_t t = 0; t < tokens.size(); ++t) {
            const std::string& token = tokens[t];
            token_reads_.emplace_back(token);
            const bool short_token = token.size() <= short_token_limit;
            const bool left_to_general_reads =
                token[0] == '+' || (token.size() == short_token_limit && token[0] == '.');
            const char* const followed = one_token_.place(token, true);
            for (const bool as_integer : {true, false}) {
                const std::size_t place = as_integer ? t % integers : integers + t % numbers;
                for (std::size_t field = 0; field < fields; ++field) {
                    const std::string& field_token = field == place ? token : fillers_[field];
                    std::memcpy(text_end_, field_token.data(), field_token.size());
                    text_end_ += field_token.size();
                    *text_end_++ = field + 1 < fields ? ' ' : '\n';
                }
                double number = 0.0;
                std::int32_t integer = 0;
                const bool one_token_takes =
                    short_token && (as_integer ? stepavg::read_short_integer_token(followed, token.size(), integer)
                                               : stepavg::read_short_decimal_token(followed, token.size(), number));
                records_.push_back({t, place, one_token_takes && !left_to_general_reads});
            }
        }
    }

    std::string shown(const token_list& tokens, std::size_t record) const {
        return printable(tokens[records_[record].token]) +
               (records_[record].place < integers ? " as integer" : " as number");
    }

    const std::vector<std::string> fillers_ = {"2001", "1013.25", "-.5"};
    const std::vector<general_reads> filler_reads_{fillers_.begin(), fillers_.end()};
    std::vector<record_under_test> records_;
    std::vector<general_reads> token_reads_;
    std::vector<char> text_ = std::vector<char>(record_room * fields * token_room);
    char* text_end_ = nullptr;
    input_bytes one_token_{token_room};
    input_bytes input_{record_room * fields * token_room};
    stepavg::token_index index_;
    stepavg::record_batch batch_{integers, numbers, record_room};
};

TEST(NumberKernels, OneTokenReadsTakeEveryShortTokenAsTheGeneralReads) {
    for_every_short_token(check_one_token_kernels);
}

TEST(NumberKernels, OneTokenReadsTakeRandomLongerTokensAsTheGeneralReads) {
    for_random_tokens(check_one_token_kernels);
}

// The sets with vector reads of records that this processor runs.
std::vector<const stepavg::reading_kernels*> vector_kernels() {
    std::vector<const stepavg::reading_kernels*> found;
    for (const stepavg::reading_kernels* kernels : stepavg::runnable_kernels())
        if (kernels->read_short_records != &stepavg::read_short_records_plain) found.push_back(kernels);
    return found;
}

TEST(NumberKernels, VectorRecordReadsTakeEveryShortTokenAsTheGeneralReads) {
    if (vector_kernels().empty()) GTEST_SKIP() << "the processor lacks the vector instructions";
    for (const stepavg::reading_kernels* kernels : vector_kernels()) {
        SCOPED_TRACE(kernels->name);
        vector_record_check check(*kernels);
        for_every_short_token(std::ref(check));
    }
}

TEST(NumberKernels, VectorRecordReadsTakeRandomLongerTokensAsTheGeneralReads) {
    if (vector_kernels().empty()) GTEST_SKIP() << "the processor lacks the vector instructions";
    for (const stepavg::reading_kernels* kernels : vector_kernels()) {
        SCOPED_TRACE(kernels->name);
        vector_record_check check(*kernels);
        for_random_tokens(std::ref(check));
    }
}

// A forced set is taken only where the processor runs it; anything else gives the fastest.
TEST(NumberKernels, ANamedSetIsTakenWhereItRunsAndTheFastestOtherwise) {
    const auto runnable = stepavg::runnable_kernels();
    const stepavg::reading_kernels* fastest = runnable.back();
    for (const stepavg::reading_kernels* kernels : runnable) {
        std::string underscored = kernels->name;
        std::replace(underscored.begin(), underscored.end(), ' ', '_');
        EXPECT_EQ(&stepavg::kernels_named(kernels->name), kernels) << kernels->name;
        EXPECT_EQ(&stepavg::kernels_named(underscored), kernels) << underscored;
    }
    EXPECT_EQ(&stepavg::kernels_named("plain"), &stepavg::plain_kernels());
    for (const char* unknown : {"", "Plain", "avx512", "plain ", "vector vector"})
        EXPECT_EQ(&stepavg::kernels_named(unknown), fastest) << '"' << unknown << '"';
    EXPECT_EQ(&stepavg::kernels_named(std::nullopt), fastest);
    // A set beyond this processor, or not built for it, falls back too.
    if (runnable.size() < 3) {
        EXPECT_EQ(&stepavg::kernels_named("vector"), fastest);
    }
}

}  // namespace
