// A test's own log file for BraxMk, with the clock fixed to the given time.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "log.h"
#include "settings.h"

class LogFileTest : public testing::Test {
protected:
    void SetUp() override {
        log_ = testing::TempDir() + "braxmk-" + std::to_string(GetCurrentProcessId()) + ".log";
        std::remove(log_.c_str());
        braxmk::settings() = braxmk::Settings{};
        braxmk::settings().logFile = log_;
        braxmk::setLogClock(clock());
    }
    void TearDown() override {
        braxmk::settings() = braxmk::Settings{};
        braxmk::setLogClock(nullptr);
        std::remove(log_.c_str());
    }
    std::string logText() {
        std::ifstream in(log_, std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }
    // Each of the lines, after the stamp, begins a line of the log after the one before it.
    void expectLinesInOrder(const std::string& stamp, const std::vector<std::string>& lines) {
        std::string log = logText();
        size_t at = 0;
        for (const std::string& line : lines) {
            size_t found = log.find(stamp + line, at);
            ASSERT_NE(found, std::string::npos) << "missing in order: " << line << "\n" << log;
            at = found + line.size();
        }
    }
    virtual braxmk::LogClock clock() const = 0;

    std::string log_;
};

// A local time as the C library gives it.
inline std::tm localTime(int year, int month, int day, int hour, int minute, int second) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return t;
}
