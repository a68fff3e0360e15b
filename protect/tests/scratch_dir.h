// A fresh folder per test under the test's working folder, removed afterwards.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

namespace zq::protect::testing {

// The folder name comes from the running test, e.g. scratch/GrowableBuffer.GrowsByADoublingStep,
// so an instance needs a current test, and one test should hold one instance: a second would empty
// the first one's folder.
class ScratchDir {
public:
    ScratchDir() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        path_ = std::filesystem::path("scratch") / (std::string(info->test_suite_name()) + "." + info->name());
        // A run that was cut short skips the destructor, so its leftovers are cleared here.
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~ScratchDir() {
        std::error_code ignored;
        // The overload taking an error code doesn't throw; an exception leaving a destructor would
        // end the whole test program.
        std::filesystem::remove_all(path_, ignored);
    }
    std::string File(const std::string& name) const { return (path_ / name).string(); }
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

inline void WriteBytes(const std::string& path, const std::string& bytes) {
    // The temporary stream closes at the end of the statement, so the bytes can be read back at
    // once.
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::string Hex(const std::string& s) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    // Unsigned, so that bytes from 0x80 up still give indexes 0 to 15: 0xfa becomes "fa".
    for (unsigned char c : s) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

inline std::string Unhex(const std::string& h) {
    std::string out;
    // The bound i + 1 drops a lone last digit.
    for (std::size_t i = 0; i + 1 < h.size(); i += 2) out += static_cast<char>(std::stoi(h.substr(i, 2), nullptr, 16));
    return out;
}

// The pass phrase of the tests: the setting's shape (58 printable characters and two line
// feeds), not the server's value.
inline const std::string kTestPassPhrase = "test pass phrase of the template encoder, 58 printable chr\n\n";

}  // namespace zq::protect::testing
