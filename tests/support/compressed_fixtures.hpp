#pragma once

// Compressed fixtures for the unit tests, made with the formats' own commands (gzip, bgzip,
// zstd, xz, bzip2) where they are installed.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>

namespace stepavg::testing {

inline bool command_present(const std::string& command) {
    return std::system(("command -v " + command + " >/dev/null 2>&1").c_str()) == 0;
}

// `plain` given to `command` (as `gzip -c FLAGS`) on its standard input, and what it wrote.
inline std::string compressed(const std::string& command, const std::string& plain, const std::string& flags = "") {
    // The tests of a suite run at once in processes of their own: a name none of them shares.
    const std::filesystem::path dir = std::filesystem::temp_directory_path();
    const std::string stem =
        "stepavg_fixture_" + std::to_string(std::random_device{}()) + "_" + std::to_string(std::random_device{}());
    const std::filesystem::path in = dir / (stem + ".in");
    const std::filesystem::path out = dir / (stem + ".out");
    std::ofstream(in, std::ios::binary) << plain;
    const std::string line = command + " -c " + flags + " < '" + in.string() + "' > '" + out.string() + "'";
    const bool made = std::system(line.c_str()) == 0;
    std::ifstream packed_file(out, std::ios::binary);
    std::string packed((std::istreambuf_iterator<char>(packed_file)), std::istreambuf_iterator<char>());
    packed_file.close();
    std::filesystem::remove(in);
    std::filesystem::remove(out);
    if (!made) throw std::runtime_error("cannot run " + line);
    return packed;
}

}  // namespace stepavg::testing
