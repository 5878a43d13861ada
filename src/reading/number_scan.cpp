/*
 * Reads one number from the start of a text: both entry points pass a fresh scanner to one
 * template, which skips white space, feeds the rest in a single call and turns the scanner's state
 * into a result.
 */
#include "reading/number_scan.hpp"

#include "reading/character_classes.hpp"
#include "reading/decimal_scanner.hpp"
#include "reading/integer_scanner.hpp"

namespace stepavg {

namespace {

template <typename Scanner, typename Result>
Result scan_with(Scanner scanner, std::string_view text) {
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    const char* p = begin;
    while (p != end && is_white_space(*p)) ++p;
    Result result;
    if (p == end) {
        result.text_ended = true;
        // An empty or all-blank text counts as taken whole: three spaces give 3.
        result.consumed = text.size();
        return result;
    }
    p = scanner.feed(p, end);
    if (p == end) scanner.input_ended();
    result.consumed = static_cast<std::size_t>(p - begin);
    result.stored = scanner.has_digits();
    // Never true together with stored; a stop before the end without digits leaves both false.
    result.text_ended = !result.stored && p == end;
    if (result.stored) result.value = scanner.value();
    return result;
}

}  // namespace

number_scan_result scan_number(std::string_view text) {
    return scan_with<decimal_scanner, number_scan_result>(decimal_scanner{}, text);
}

integer_scan_result scan_integer(std::string_view text) {
    return scan_with<integer_scanner, integer_scan_result>(integer_scanner{}, text);
}

}  // namespace stepavg
