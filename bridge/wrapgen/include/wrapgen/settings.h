// The generator's settings: an XML file read and written through the system's XML document
// object (version 3.0), or, where that object is missing, the older per-user registry values.
#pragma once

#include <windows.h>

#include <string>

#include "zq/com_ptr.h"
#include "zq/registry_key.h"
#include "wrapgen/xml_dom.h"

struct IXMLDOMDocument2;
struct IXMLDOMElement;
struct IXMLDOMNode;

namespace wrapgen {

// An XML operation on the settings document that failed, with the failing call's HRESULT.
using SettingsError = DomError;

// Per-user values of the dialog program: HKEY_CURRENT_USER\<base key>\<section>\<name>.
class Profile {
public:
    explicit Profile(std::string baseKey) : baseKey_(std::move(baseKey)) {}
    int GetInt(const std::string& section, const std::string& name, int fallback) const;
    void SetInt(const std::string& section, const std::string& name, int value) const;
    std::string GetString(const std::string& section, const std::string& name) const;
    void SetString(const std::string& section, const std::string& name, const std::string& value) const;

private:
    std::string baseKey_;
};

// The older settings, read only: HKEY_CURRENT_USER\Software\Orvik\Braxonia\1.1\wrapgen.
std::string LegacyInitValue(const std::string& name);
std::string LegacyTypelibValue(const std::string& typelibPath, const char* valueName);

#if defined(_WIN32)
// The default document of a language resource library (resource 7009 of type "RT_XML");
// empty when the library holds none.
std::string DefaultDocumentOf(HMODULE library);
#endif

class CSettings {
public:
    // The profile receives what registry mode writes. defaultDocument: the text of the
    // language resource library's default document (resource 7009, type "RT_XML"), which the
    // front end loads; empty: a default document made from the option table.
    explicit CSettings(const Profile& profile, std::string defaultDocument = {});
    ~CSettings();
    CSettings(const CSettings&) = delete;
    CSettings& operator=(const CSettings&) = delete;

    bool Load(const std::string& path);
    bool Save(const std::string& path);
    std::string GetOptionValue(const std::string& name);
    void SetOptionValue(const std::string& name, const std::string& text);
    void SetOptionFlag(const std::string& name, bool on);
    bool IsOptionSet(const std::string& name);
    int GetTypelibCount();
    std::string GetTypelibName(int index);
    std::string GetTypelibOutputPath(int index);
    std::string GetTypelibPackage(int index);
    void SetTypelib(const std::string& path, const std::string& outputDir, const std::string& package);
    void RemoveAllTypelibs();
    void ImportRegistrySettings();
    bool HasXml() const { return hasXml_; }
    void SetRegistryMode(bool on) { registryMode_ = on; }

    // The default settings file: "wrapgen.xml" in the running program's folder.
    static std::string DefaultPath();
    // The text of the default document.
    std::string DefaultDocument() const;

private:
    bool loadDefault();
    zq::ComPtr<IXMLDOMNode> optionElement(const std::string& name);
    zq::ComPtr<IXMLDOMNode> typelibElement(int index);

    const Profile& profile_;
    std::string defaultDocument_;
    zq::ComPtr<IXMLDOMDocument2> document_;
    bool hasXml_ = false;
    std::string currentPath_;
    bool registryMode_ = false;
    int registryTypelibs_ = 0;  // written in registry mode
};

}  // namespace wrapgen
