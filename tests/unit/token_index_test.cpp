#include "reading/kernels/token_index.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "reading/character_classes.hpp"
#include "reading/kernels/reading_kernels.hpp"

namespace {

using token_bounds = std::vector<std::pair<std::size_t, std::size_t>>;

token_bounds indexed_tokens(const std::string& text, const stepavg::reading_kernels& kernels) {
    stepavg::token_index index;
    index.build(text.data(), text.data() + text.size(), true, kernels.find_token_bounds);
    token_bounds tokens;
    for (std::size_t token = 0; token < index.count; ++token)
        tokens.emplace_back(static_cast<std::size_t>(index.start_of(token) - text.data()),
                            static_cast<std::size_t>(index.end_of(token) - text.data()));
    return tokens;
}

// The tokens by the definition: runs of bytes that are not white space.
token_bounds expected_tokens(const std::string& text) {
    token_bounds tokens;
    for (std::size_t i = 0; i < text.size();) {
        if (stepavg::is_white_space(text[i])) {
            ++i;
            continue;
        }
        const std::size_t start = i;
        while (i < text.size() && !stepavg::is_white_space(text[i])) ++i;
        tokens.emplace_back(start, i);
    }
    return tokens;
}

// Every byte value at every place of a 64-byte word and of the tail behind the last whole
// word, between tokens and inside one: the vector and the plain classification of white
// space must find the tokens that the definition finds.
TEST(TokenIndex, FindsTheTokensOfEveryByteAtEveryPlace) {
    for (const stepavg::reading_kernels* kernels : stepavg::runnable_kernels()) {
        for (int byte = 0; byte < 256; ++byte) {
            for (std::size_t place = 0; place < 100; ++place) {
                std::string text(100 + place % 7, 'x');
                for (std::size_t i = 3; i < text.size(); i += 5) text[i] = ' ';
                text[place] = static_cast<char>(byte);
                ASSERT_EQ(indexed_tokens(text, *kernels), expected_tokens(text))
                    << kernels->name << " kernels, byte " << byte << " at " << place;
            }
        }
    }
}

}  // namespace
