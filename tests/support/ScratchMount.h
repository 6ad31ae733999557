#pragma once
// A small tmpfs mounted on a fresh temporary folder for tests of file system failures: a
// volume that fills up after a few hundred kilobytes, or one mounted read-only. Mounting needs
// the right to mount (root in CI); without it mounted() is false and `why()` says so, for the
// test to skip. Unmounted and removed in the destructor.
//
// Threading: one test thread owns the object.

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include <sys/mount.h>

namespace kestryl::test {

class ScratchMount {
public:
    // options: tmpfs options such as "size=400k"; readOnly mounts it read-only.
    explicit ScratchMount(const std::string& options, bool readOnly = false) {
        std::string pattern = (std::filesystem::temp_directory_path() / "kestryl-mount-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            why_ = std::string("no temporary folder: ") + std::strerror(errno);
            return;
        }
        path_ = pattern;
        const unsigned long flags = MS_NOSUID | MS_NODEV | (readOnly ? MS_RDONLY : 0);
        if (::mount("tmpfs", path_.c_str(), "tmpfs", flags, options.c_str()) != 0) {
            why_ = std::string("cannot mount a tmpfs here (needs root): ") + std::strerror(errno);
            return;
        }
        mounted_ = true;
    }
    ~ScratchMount() {
        if (mounted_) {
            ::umount2(path_.c_str(), MNT_DETACH);
        }
        if (!path_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(path_, ignored);
        }
    }
    ScratchMount(const ScratchMount&) = delete;
    ScratchMount& operator=(const ScratchMount&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& why() const { return why_; }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
    bool mounted_ = false;
    std::string why_;
};

} // namespace kestryl::test
