// Helpers shared by the test suites: a private home with its own XDG folders per test.
#pragma once

#include <filesystem>
#include <string>

namespace brivanta::testing {

// Points HOME and the XDG folders at a fresh temporary folder for the life of the object,
// and restores the previous values afterwards.
class TempHome {
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    const std::filesystem::path& root() const { return root_; }

private:
    std::filesystem::path root_;
    struct Saved {
        std::string name;
        bool had;
        std::string value;
    };
    Saved saved_[5];
};

// Sets or unsets an environment variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(std::string name, const char* value);
    ~ScopedEnv();

private:
    std::string name_;
    bool had_;
    std::string old_;
};

}  // namespace brivanta::testing
