// The command texts of each configuration step, as pure functions: what runs, never run here.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "command_text.h"

namespace zq::webconfig {

// One process start: appcmd with these parameters, or cmd.exe with this command line.
struct Command {
    Reader reader;
    std::string text;
    bool operator==(const Command&) const = default;
};

// appcmd's standard output into a listing file.
struct Listing {
    std::string file;
    std::string commandLine;
    bool operator==(const Listing&) const = default;
};

enum class Change { Add, Remove };

// "All" names the server level; some steps know it in any case, some only exactly.
enum class Keyword { Exact, AnyCase };
inline constexpr std::string_view kAllSites = "All";
inline constexpr std::string_view kDefaultSite = "Default Web Site";
bool isKeyword(std::string_view site, Keyword match);

// appcmd and cmd.exe below the system folder (the SystemRoot value).
struct ToolPaths {
    std::string appcmd;
    std::string cmd;
    static ToolPaths under(std::string_view systemRoot);
};

// Every builder throws Refused when a value cannot be written safely.
std::vector<Command> addMimeTypes(std::string_view site);
Command configureDefaultDocument(std::string_view site, Change change);
Command setHandlerAccessPolicy(std::string_view site);
Command configureCgiRestriction(std::string_view site, std::string_view library, Change change);
std::vector<Command> configureIsapiFilter(std::string_view library, std::string_view site, Change change,
                                          std::string_view preCondition);
std::vector<Command> configureSiteHandlers(std::string_view library, std::string_view site,
                                           const std::vector<std::string>& extensions, Change change);
std::vector<Command> configureAllAppsHandlers(const ToolPaths& tools, std::string_view library,
                                              const std::vector<std::string>& extensions, Change change);
Command addVirtualDirectory(const ToolPaths& tools, std::string_view site, std::string_view name,
                            std::string_view physicalPath);
Command deleteVirtualDirectory(const ToolPaths& tools, std::string_view site, std::string_view name);
Command createApplication(const ToolPaths& tools, std::string_view connectorDirectory, std::string_view site);
Command removeApplication(const ToolPaths& tools, std::string_view site);
Listing listSites(std::string_view systemRoot, std::string_view temp);
Listing listIsapiFilters(std::string_view systemRoot, std::string_view temp, std::string_view site);

// The two virtual directories, in the order they are made and removed.
inline constexpr std::string_view kConnectorDirectoryName = "jakarta";
inline constexpr std::string_view kScriptDirectoryName = "zq_scripts";

// The non-empty pieces of a comma list (blanks stay part of a piece).
std::vector<std::string> splitCommaList(std::string_view list);

}  // namespace zq::webconfig
