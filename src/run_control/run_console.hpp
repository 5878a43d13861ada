#pragma once

#include <string_view>

#include "writing/text_output.hpp"

namespace stepavg {

// Where the texts of a run go. The console texts (banner, columns line, dots, ready line, and
// the error messages) go to standard output, or to standard error when the result itself
// goes to standard output; with --quiet only the error messages are printed. The report of
// --strict and the system's reasons for errors go to standard error, behind everything that
// was printed before them.
class run_console {
public:
    struct streams {
        int console;
        int diagnostics;
        bool console_is_terminal;
        bool quiet;
    };
    explicit run_console(const streams& to);

    void status(std::string_view text) {
        if (!quiet_) console_.write_text(text);
    }
    // An error message. Its leading line end ends the line of the dots; with --quiet, which
    // prints none, it is dropped where the console stands at the start of a line.
    void error(std::string_view text);
    void diagnostic(std::string_view text);

private:
    text_output console_;
    text_output diagnostics_;
    bool shared_;
    bool quiet_;
    // With --quiet: whether the last error text ended its line (or none was written).
    bool at_line_start_ = true;
};

}  // namespace stepavg
