// Temporary directories of tests, in the system's temporary directory ($TMPDIR,
// else /tmp), removed with all they hold when their scope ends.
#pragma once

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>

class TempDir {
public:
    // `prefix` names the test, so that a directory left by a crash says whose
    // it is; a '/' in it (a parameterised test's name) becomes '_'.
    explicit TempDir(std::string prefix) {
        std::replace(prefix.begin(), prefix.end(), '/', '_');
        std::error_code ec;
        std::string pattern = (std::filesystem::temp_directory_path(ec) / (prefix + "XXXXXX")).string();
        if (!ec && mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    bool ok() const { return !path_.empty(); }
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// A temporary directory that is the working directory for its scope: for
// code that writes its files into the working directory.
class TempWorkDir : public TempDir {
public:
    explicit TempWorkDir(const std::string& prefix) : TempDir(prefix) {
        std::error_code ec;
        old_ = std::filesystem::current_path(ec);
        if (ok()) std::filesystem::current_path(path(), ec);
    }
    ~TempWorkDir() {
        std::error_code ignored;
        std::filesystem::current_path(old_, ignored);
    }

private:
    std::filesystem::path old_;
};
