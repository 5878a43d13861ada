#pragma once

#include <string>
#include <string_view>

#include "common/findings.hpp"

namespace stepavg {

// The lines that --strict writes on standard error, one per kind of finding, in a fixed
// order: "stepavg: IN-FILE:LINE: what happened", with ", N times" where it happened more
// than once. Every byte taken from the input, and the file's name, is shown printable, so
// that each finding stays one line and no file can drive the terminal.
// `as_warnings`: each line begins "stepavg: warning: " instead, for a run that goes on to end
// as it would without them.
std::string findings_report(const findings& noticed, std::string_view in_file_name, bool as_warnings = false);

// "stepavg: NAME: REASON\n", the system's words for an error number; the name shown printable.
std::string system_reason_line(std::string_view name, int error_number);
// "stepavg: NAME: REASON\n" for a reason in the program's words; the name shown printable.
std::string reason_line(std::string_view name, std::string_view reason);

}  // namespace stepavg
