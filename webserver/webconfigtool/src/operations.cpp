/*
 * Turns the command line into steps run through the host, and their results into an exit code.
 * runOperation wraps the arguments and the host in a Call, finds the row for the first word,
 * checks that the positions it needs are there, and runs it. The operation functions hand builder
 * lambdas to Call::step, which builds a step's commands before the first one starts. Which steps
 * end an operation and which may fail quietly is decided in each operation, by testing or dropping
 * the returned bool.
 */
#include "operations.h"

#include <array>
#include <functional>
#include <optional>

#include "zq/ascii.h"

namespace zq::webconfig {

namespace {

// Positions of the command line, 1 being the operation.
enum Position {
    // The value must stay 0: rows with fewer than five needed positions are padded with zeros,
    // which the check in runOperation skips.
    kNone = 0,  // ends a row's list of needed positions
    kOperation,
    kSite,
    kExtensions,
    kConnectorDirectory,
    kScriptDirectory,
    kSiteList,
    kIsapiLibrary,
    kPreCondition,
    kCleanupSwitch,
};

// Indexed by Position, so the order and number of entries must follow the enum. A missing seventh
// argument is reported as "ISAPI library".
constexpr std::array<std::string_view, 10> kPositionNames{
    "", "operation", "site", "extension list", "connector directory", "script directory",
    "site list", "ISAPI library", "pre-condition", "clean-up switch"};

constexpr int kFailed = -1;

// One command line with the machine it runs on. It keeps references to the arguments and the host,
// so both must outlive it.
class Call {
public:
    // SystemRoot is read once here. Without it tools_ stays empty and a step reports that and
    // fails, while operations that start no program can still work.
    Call(const std::vector<std::string>& arguments, Host& host) : arguments_(arguments), host_(host) {
        if (auto root = host.environment("SystemRoot")) {
            systemRoot_ = *root;
            tools_ = ToolPaths::under(*root);
        }
    }

    // Goes by count alone: with three arguments the extension list (3) is given and the connector
    // directory (4) is not. An empty argument counts as given, and a later position being given
    // implies the earlier ones are.
    bool given(Position p) const { return static_cast<size_t>(p) <= arguments_.size(); }
    // Only asked for positions the operation's row requires, or after given().
    const std::string& arg(Position p) const { return arguments_[static_cast<size_t>(p) - 1]; }
    // Gives an empty string for an absent position, where arg() would read past the end of the
    // vector.
    std::string optionalArg(Position p) const { return given(p) ? arg(p) : std::string(); }
    std::vector<std::string> list(Position p) const { return splitCommaList(optionalArg(p)); }
    Host& host() const { return host_; }
    const std::optional<std::string>& systemRoot() const { return systemRoot_; }

    // Builds every command of one step, then runs them in order; the first that fails ends
    // the step. A refused value runs nothing.
    bool step(const std::function<std::vector<Command>(const ToolPaths&)>& build) const {
        // Checked before build is called, because the builder gets a reference to the tool paths.
        if (!tools_) {
            host_.report("webconfigtool: SystemRoot is not set, so appcmd cannot be found");
            return false;
        }
        std::vector<Command> commands;
        // Only the building is inside the try. Since nothing has started yet, a value refused for
        // the second command also keeps the first from running.
        try {
            commands = build(*tools_);
        } catch (const Refused& refused) {
            host_.report(std::string("webconfigtool: not run: ") + refused.what());
            return false;
        }
        for (const Command& command : commands) {
            if (!host_.run(command, *tools_)) return false;
        }
        return true;
    }
    // For builders that give a single command. The lambda's return type selects the overload: the
    // inner one returns a vector, so this call goes to the step above and not back to itself.
    bool step(const std::function<Command(const ToolPaths&)>& build) const {
        return step([&](const ToolPaths& tools) { return std::vector<Command>{build(tools)}; });
    }

    // The configuration-file clean-up; the server level is never cleaned.
    bool cleanUp(std::string_view site) const {
        // For the keyword, in any case, this is true without touching the file, so callers may
        // pass a site unchecked.
        return isKeyword(site, Keyword::AnyCase) || host_.clearRemoveElements(site);
    }

    void listToFile(const std::function<Listing(std::string_view, std::string_view)>& build) const {
        std::optional<std::string> temp = host_.environment("TEMP");
        // Without TEMP there is nowhere to put the listing, and the call ends without a report; a
        // missing SystemRoot is reported.
        if (!temp) return;
        if (!systemRoot_) {
            host_.report("webconfigtool: SystemRoot is not set, so appcmd cannot be found");
            return;
        }
        try {
            host_.runToFile(build(*systemRoot_, *temp));
        } catch (const Refused& refused) {
            host_.report(std::string("webconfigtool: not run: ") + refused.what());
        }
    }

private:
    const std::vector<std::string>& arguments_;
    Host& host_;
    std::optional<std::string> systemRoot_;
    std::optional<ToolPaths> tools_;
};

// Both directories form one step: a refused script directory also stops the connector directory
// from being added, and a failed first command leaves the second unrun.
bool createVirtualDirectories(const Call& call, const std::string& site) {
    return call.step([&](const ToolPaths& tools) {
        return std::vector<Command>{
            addVirtualDirectory(tools, site, kConnectorDirectoryName, call.arg(kConnectorDirectory)),
            addVirtualDirectory(tools, site, kScriptDirectoryName, call.arg(kScriptDirectory))};
    });
}

bool removeVirtualDirectories(const Call& call, const std::string& site) {
    return call.step([&](const ToolPaths& tools) {
        return std::vector<Command>{deleteVirtualDirectory(tools, site, kConnectorDirectoryName),
                                    deleteVirtualDirectory(tools, site, kScriptDirectoryName)};
    });
}

// An absent pre-condition is passed on as an empty string.
bool isapiFilter(const Call& call, std::string_view site, Change change) {
    return call.step([&](const ToolPaths&) {
        return configureIsapiFilter(call.arg(kIsapiLibrary), site, change, call.optionalArg(kPreCondition));
    });
}

bool siteHandlers(const Call& call, const std::vector<std::string>& extensions, std::string_view site,
                  Change change) {
    return call.step(
        [&](const ToolPaths&) { return configureSiteHandlers(call.arg(kIsapiLibrary), site, extensions, change); });
}

bool defaultDocument(const Call& call, std::string_view site, Change change) {
    return call.step([&](const ToolPaths&) { return configureDefaultDocument(site, change); });
}

bool cgiRestriction(const Call& call, std::string_view site, Change change) {
    return call.step([&](const ToolPaths&) { return configureCgiRestriction(site, call.arg(kIsapiLibrary), change); });
}

// Sets up one site or, for the keyword, the server level. The clean-up comes first, before
// handlers, filter and default document are added. For one site the filter and the handlers must
// succeed; at server level the handler steps may fail and only the filter ends the operation.
// Later, the MIME types and the closing CGI restriction decide the exit code.
int configure(const Call& call) {
    const std::vector<std::string> extensions = call.list(kExtensions);
    const std::string& site = call.arg(kSite);
    const bool single = !isKeyword(site, Keyword::AnyCase);
    if (single) {
        // The clean-up runs unless the switch is "false" in any case, so leaving the argument out
        // means yes. Its result is dropped: a file that does not parse is reported and the
        // configuration goes on.
        if (!equalsNoCase(call.optionalArg(kCleanupSwitch), "false")) call.cleanUp(site);
        if (!isapiFilter(call, site, Change::Add)) return kFailed;
        if (!siteHandlers(call, extensions, site, Change::Add)) return kFailed;
    } else {
        // The site list counts only at server level. Entries equal to kDefaultSite, ignoring case,
        // are passed over.
        for (const std::string& listed : call.list(kSiteList)) {
            if (!equalsNoCase(listed, kDefaultSite)) call.cleanUp(listed);
        }
        siteHandlers(call, extensions, kAllSites, Change::Add);
        siteHandlers(call, extensions, kDefaultSite, Change::Add);
        if (!isapiFilter(call, kAllSites, Change::Add)) return kFailed;
    }
    // The MIME builder knows the keyword only in its exact spelling, so "ALL" is replaced by
    // kAllSites here instead of being passed on as a site name.
    if (!call.step([&](const ToolPaths&) { return addMimeTypes(single ? std::string_view(site) : kAllSites); })) {
        return kFailed;
    }
    // The access policy and the virtual directories may fail without changing the exit code; the
    // host has reported it by then.
    call.step([&](const ToolPaths&) { return setHandlerAccessPolicy(site); });
    createVirtualDirectories(call, site);
    defaultDocument(call, site, Change::Add);
    return cgiRestriction(call, site, Change::Add) ? 0 : kFailed;
}

// Undoes the filter, handlers, directories, default document and CGI restriction. Unlike in
// configure, a failure with the virtual directories ends the operation, so the steps after it are
// not run. MIME types and the access policy stay as they are.
int remove(const Call& call) {
    const std::vector<std::string> extensions = call.list(kExtensions);
    const std::string& site = call.arg(kSite);
    if (!isKeyword(site, Keyword::AnyCase)) {
        if (!isapiFilter(call, site, Change::Remove)) return kFailed;
        if (!siteHandlers(call, extensions, site, Change::Remove)) return kFailed;
    } else {
        siteHandlers(call, extensions, kAllSites, Change::Remove);
        siteHandlers(call, extensions, kDefaultSite, Change::Remove);
        if (!isapiFilter(call, kAllSites, Change::Remove)) return kFailed;
    }
    if (!removeVirtualDirectories(call, site)) return kFailed;
    defaultDocument(call, site, Change::Remove);
    return cgiRestriction(call, site, Change::Remove) ? 0 : kFailed;
}

int createVirtualAndHandler(const Call& call) {
    const std::string& site = call.arg(kSite);
    if (!isapiFilter(call, site, Change::Add)) return kFailed;
    createVirtualDirectories(call, site);
    defaultDocument(call, site, Change::Add);
    return 0;
}

// Handlers of every application: only for the server level, written exactly "All".
int allAppsHandlers(const Call& call, Change change) {
    // The spelling must match exactly: "all" or a site name gives kFailed with no report. Once
    // past this test the result is 0 even if the step fails.
    if (call.given(kSite) && call.arg(kSite) != kAllSites) return kFailed;
    const std::vector<std::string> extensions = call.list(kExtensions);
    call.step([&](const ToolPaths& tools) {
        return configureAllAppsHandlers(tools, call.arg(kIsapiLibrary), extensions, change);
    });
    return 0;
}

// The exit code says nothing about the configuration. The answer is the listing file, and without
// a site none is written.
int isConfigured(const Call& call) {
    if (call.given(kSite)) {
        call.listToFile([&](std::string_view root, std::string_view temp) {
            return listIsapiFilters(root, temp, call.arg(kSite));
        });
    }
    return 0;
}

// One row of the table: the word, the positions checked beforehand, and the function to run. Code
// in run may call arg() only for positions that the check guarantees.
struct Operation {
    std::string_view word;
    std::array<Position, 5> needs;  // positions the operation cannot do without
    std::function<int(const Call&)> run;
};

const std::array<Operation, 13>& operations() {
    // Built at the first call and shared afterwards. The array's size is part of its type, so a
    // new row needs the 13 changed in both places.
    static const std::array<Operation, 13> table{{
        {"-configure", {kSite, kExtensions, kConnectorDirectory, kScriptDirectory, kIsapiLibrary}, configure},
        {"-list", {}, [](const Call& c) {
             c.listToFile(listSites);
             return 0;
         }},
        {"-createvirtualandhandler", {kSite, kConnectorDirectory, kScriptDirectory, kIsapiLibrary},
         createVirtualAndHandler},
        {"-createVirtualDirectory", {kSite, kConnectorDirectory, kScriptDirectory},
         [](const Call& c) { return createVirtualDirectories(c, c.arg(kSite)) ? 0 : kFailed; }},
        {"-removeVirtualDirectory", {kSite},
         [](const Call& c) { return removeVirtualDirectories(c, c.arg(kSite)) ? 0 : kFailed; }},
        {"-removeHandlers", {kExtensions, kIsapiLibrary}, [](const Call& c) { return allAppsHandlers(c, Change::Remove); }},
        {"-addHandlers", {kExtensions, kIsapiLibrary}, [](const Call& c) { return allAppsHandlers(c, Change::Add); }},
        {"-removefilter", {kSite, kIsapiLibrary},
         [](const Call& c) { return isapiFilter(c, c.arg(kSite), Change::Remove) ? 0 : kFailed; }},
        {"-remove", {kSite, kExtensions, kIsapiLibrary}, remove},
        {"-isConfigured", {}, isConfigured},
        {"-clearRemoveElement", {kSite}, [](const Call& c) { return c.cleanUp(c.arg(kSite)) ? 0 : kFailed; }},
        {"-configureApplication", {kSite, kConnectorDirectory},
         [](const Call& c) {
             c.step([&](const ToolPaths& tools) { return createApplication(tools, c.arg(kConnectorDirectory), c.arg(kSite)); });
             return 0;
         }},
        {"-removeApplication", {kSite},
         [](const Call& c) {
             c.step([&](const ToolPaths& tools) { return removeApplication(tools, c.arg(kSite)); });
             return 0;
         }},
    }};
    return table;
}

}  // namespace

int runOperation(const std::vector<std::string>& arguments, Host& host) {
    if (arguments.empty()) return 0;
    const Call call(arguments, host);
    for (const Operation& operation : operations()) {
        // The whole word is compared with its case, so "-remove" does not catch "-removefilter",
        // and "-Configure" matches no row.
        if (operation.word != arguments.front()) continue;
        for (Position needed : operation.needs) {
            // The first missing position is reported and nothing has run by then. For "-configure"
            // with only a site, that is the extension list, argument 3.
            if (needed != kNone && !call.given(needed)) {
                host.report("webconfigtool: " + std::string(operation.word) + " needs the " +
                            std::string(kPositionNames[needed]) + " (argument " + std::to_string(needed) + ")");
                return kFailed;
            }
        }
        return operation.run(call);
    }
    return 0;  // an unknown word does nothing
}

}  // namespace zq::webconfig
