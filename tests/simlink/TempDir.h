/*
 * Makes a uniquely named folder under the system temporary directory or throws, and removes it
 * recursively in the destructor, ignoring errors; copying is deleted so only one object removes
 * it.
 */
#pragma once

// A private temporary folder (mode 0700) removed with everything in it.

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace kestryl::simlink::testing {

class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "simlink-test-XXXXXX").string();
        // mkdtemp rewrites the trailing XXXXXX in place, so pattern holds the created path
        // afterwards.
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

} // namespace kestryl::simlink::testing
