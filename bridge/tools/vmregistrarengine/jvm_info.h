// The dialog program's JVM records: one CJvmInfo per JVM name, read back from the bridge
// tree, turned into the engine's argument vector, and the registry side (CReg).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "register_jvm.h"

namespace vmregistrar {

struct CJvmInfo {
    std::string name;
    bool dcom = true;
    bool native = false;
    bool inProcess = false;
    bool minimised = false;
    bool maximised = false;
    bool normal = true;
    bool hidden = false;
    std::string host = "localhost";
    std::string port = "1350";
    std::string classPath;
    std::string mainClass;
    std::string options;  // in-process JVM options, separated by blanks
    bool java2 = true;
    std::string library;
    std::string launchCommand;
};

// Whether the record collected from the dialog (this side) equals the stored one; the
// stored record's options lose their trailing white space.
bool sameRecord(const CJvmInfo& collected, CJvmInfo& stored);

using JvmTable = std::map<std::string, std::unique_ptr<CJvmInfo>>;

// The options text split into elements at blanks outside double quotes.
std::vector<std::string> splitOptions(const std::string& options);

// The engine's argument vector for a record.
std::vector<std::string> registrationArguments(const CJvmInfo& record);

class CReg {
public:
    explicit CReg(EngineEnvironment& env) : env_(env) {}

    JvmTable LoadRegisteredJvms();
    // Registers through the engine; an engine error is shown (caption 10002): false.
    bool RegisterFromJvmInfo(const CJvmInfo& record);
    void AutoRegisterJava2();
    bool JvmsCacheExists();
    std::vector<std::string> ReadJvmsCache();
    bool WriteJvmsCache(const std::vector<std::string>& names);
    void UnregisterJvm(const std::string& name);

private:
    bool tryJava2(HKEY versionKey);
    EngineEnvironment& env_;
};

}  // namespace vmregistrar
