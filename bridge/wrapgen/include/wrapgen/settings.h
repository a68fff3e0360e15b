// The generator's XML settings file: option values by settings name and the type-library rows.
#pragma once

#include <memory>
#include <string>

namespace wrapgen {

// "wrapgen.xml" in the folder of the running program.
std::string DefaultSettingsPath(const std::string& programPath);

class CSettings {
public:
    // The default document is the front end's text (its language library's RT_XML resource),
    // loaded now and again whenever no file is given or a file cannot be loaded.
    explicit CSettings(std::string defaultDocument);
    ~CSettings();
    CSettings(const CSettings&) = delete;
    CSettings& operator=(const CSettings&) = delete;

    bool Load(const std::string& path);
    bool Save(const std::string& path);
    const std::string& CurrentPath() const { return path_; }

    std::string GetOptionValue(const std::string& name) const;
    void SetOptionValue(const std::string& name, const std::string& text);
    void SetOptionFlag(const std::string& name, bool on);
    bool IsOptionSet(const std::string& name) const;

    int GetTypelibCount() const;
    // Index from 0; empty past the end.
    std::string GetTypelibName(int index) const;
    std::string GetTypelibOutputPath(int index) const;
    std::string GetTypelibPackage(int index) const;
    void SetTypelib(const std::string& path, const std::string& outputDir, const std::string& package);
    void RemoveAllTypelibs();

    bool HasXml() const { return true; }

private:
    struct Document;
    bool loadDefault();

    std::string defaultDocument_;
    std::string path_;
    std::unique_ptr<Document> doc_;
};

}  // namespace wrapgen
