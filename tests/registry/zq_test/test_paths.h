// Where a test program finds the files the build put beside it and the deliverables.
#pragma once

#include <windows.h>

#include <string>

namespace zqtest {

// The running test program's folder, with its trailing separator.
inline std::string testProgramFolder() {
    char self[4096] = {};
    GetModuleFileNameA(nullptr, self, sizeof self);
    std::string path = self;
    return path.substr(0, path.find_last_of("\\/") + 1);
}

// A file of the build's component folder beside tests/ (out/ in a Windows build, hosted/ in
// the Linux build), where the deliverables are.
inline std::string deliverablePath(const std::string& file) {
    std::string tests = testProgramFolder();
    char separator = tests.back();
    tests.pop_back();
    std::string build = tests.substr(0, tests.find_last_of("\\/"));
    return build + separator + ZQ_COMPONENT_FOLDER + separator + file;
}

}  // namespace zqtest
