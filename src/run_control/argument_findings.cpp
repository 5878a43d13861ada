/*
 * Turns doubtful command-line arguments into findings: names that look like mistyped options, and
 * an interval count whose reading was too large, below 2 or cut to a whole number.
 */
#include "run_control/argument_findings.hpp"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <limits>
#include <string>

namespace stepavg {

namespace {

// Plain range tests do not depend on the locale, and a negative `char` is simply no letter.
bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// "-" alone is a standard stream, and "-1" or "-.5" read as numbers where a count stands.
bool looks_like_mistyped_option(std::string_view name) {
    return name.size() >= 2 && name[0] == '-' && is_ascii_letter(name[1]);
}

}  // namespace

void note_names_like_options(const command_line& line, findings& noticed) {
    constexpr finding_kind kinds[] = {finding_kind::in_file_like_option, finding_kind::out_file_like_option};
    // The index serves both arrays, so the smaller size bounds it: with three names before the end
    // of options, only the first two are looked at.
    const std::size_t names = std::min<std::size_t>(line.positional_before_end_of_options, std::size(kinds));
    for (std::size_t k = 0; k < names; ++k) {
        const std::string_view name = line.positional[k];
        if (!looks_like_mistyped_option(name)) continue;
        noticed.note(kinds[k], [&](finding& entry) { entry.text = name; });
    }
}

void note_interval_count_doubts(std::string_view text, const interval_count_reading& reading, findings& noticed) {
    // At most one finding per count, the first that fits: a count of 1 with its fraction dropped
    // is noted only as below 2.
    if (reading.too_large) {
        noticed.note(finding_kind::interval_count_too_large, [&](finding& entry) {
            entry.text = text;
            entry.number = std::numeric_limits<std::int32_t>::max();
        });
    } else if (reading.count < 2) {
        noticed.note(finding_kind::interval_count_below_2, [&](finding& entry) { entry.text = text; });
    } else if (reading.fraction_dropped) {
        noticed.note(finding_kind::interval_count_not_whole, [&](finding& entry) {
            entry.text = text;
            entry.number = reading.count;
        });
    }
}

}  // namespace stepavg
