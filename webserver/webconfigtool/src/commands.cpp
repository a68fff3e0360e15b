/*
 * Turns each configuration step into the text of one or more command lines and returns them
 * without running anything. Fixed parts go in through text() and outside values through value(),
 * so quoting and refusals are left to CommandText. A step for one site is a direct appcmd call.
 * Some steps have a variant for all sites, which lists the matching objects as XML and pipes them
 * into a second appcmd; the pipe needs cmd.exe, and the reader in the Command tells the two kinds
 * apart.
 */
#include "commands.h"

#include <array>

#include "zq/ascii.h"

namespace zq::webconfig {

namespace {

struct MimeMapping {
    std::string_view extension;
    std::string_view type;
};
// Each row becomes one command. Both parts land inside '...' text, so value() would refuse a new
// row that holds an apostrophe.
constexpr std::array<MimeMapping, 2> kMimeMappings{{
    {".plivet", "application/vnd.tazul.plivet-application-installer-package+zip"},
    {".flv", "video/x-flv"},
}};

// Names the ISAPI filter and also starts the description of the CGI restriction, as in
// tomcat_Default Web Site.
constexpr std::string_view kFilterName = "tomcat";
constexpr std::string_view kDefaultDocument = "index.zqm";
constexpr std::string_view kApplicationPath = "/zqws";

std::string_view plusOrMinus(Change change) { return change == Change::Add ? "+" : "-"; }

// "\"site\" " for one site; nothing for the server level.
CommandText& sitePart(CommandText& c, std::string_view site, Keyword match) {
    // With Exact only All itself means the server level, and all is written as a site name; with
    // AnyCase both leave the site out. The quotes come from the fixed text, so value() escapes for
    // the inside of a quoted stretch.
    if (!isKeyword(site, match)) c.text("\"").value(site).text("\" ");
    return c;
}

Command appcmd(const CommandText& c) { return {Reader::Appcmd, c.str()}; }
Command shell(const CommandText& c) { return {Reader::Shell, c.str()}; }

// "/C <appcmd> list <objects> /path:"<path>" /xml | <appcmd>": the objects below the path,
// piped into the next command.
CommandText listedInto(const ToolPaths& tools, std::string_view objects, std::string_view path) {
    CommandText c(Reader::Shell);
    c.text("/C ").program(tools.appcmd).text(" list ").text(objects).text(" /path:\"").value(path);
    // Ends right after the second program, so whatever a caller appends must begin with a blank.
    c.text("\" /xml | ").program(tools.appcmd);
    return c;
}

CommandText everyApplication(const ToolPaths& tools) { return listedInto(tools, "app", "/"); }

// A handler's name is its extension without the dot, followed by "Handler".
std::string_view handlerStem(std::string_view extension) { return extension.empty() ? extension : extension.substr(1); }

}  // namespace

bool isKeyword(std::string_view site, Keyword match) {
    return match == Keyword::Exact ? site == kAllSites : equalsNoCase(site, kAllSites);
}

// systemRoot comes without a trailing backslash: C:\Windows gives
// C:\Windows\System32\inetsrv\appcmd.exe.
ToolPaths ToolPaths::under(std::string_view systemRoot) {
    std::string root(systemRoot);
    return {root + "\\System32\\inetsrv\\appcmd.exe", root + "\\System32\\cmd.exe"};
}

std::vector<Command> addMimeTypes(std::string_view site) {
    std::vector<Command> commands;
    for (const MimeMapping& m : kMimeMappings) {
        CommandText c(Reader::Appcmd);
        c.text("set config ");
        sitePart(c, site, Keyword::Exact)
            .text("/section:staticContent /+\"[fileExtension='")
            .value(m.extension)
            .text("',mimeType='")
            .value(m.type)
            .text("']\" ");
        commands.push_back(appcmd(c));
    }
    return commands;
}

// Add and Remove differ in one character: /+files.[value='index.zqm'] against
// /-files.[value='index.zqm'].
Command configureDefaultDocument(std::string_view site, Change change) {
    CommandText c(Reader::Appcmd);
    c.text("set config ");
    sitePart(c, site, Keyword::Exact)
        .text("/section:system.webServer/defaultDocument /")
        .text(plusOrMinus(change))
        .text("files.[value='")
        .value(kDefaultDocument)
        .text("'] /commit:apphost");
    return appcmd(c);
}

Command setHandlerAccessPolicy(std::string_view site) {
    CommandText c(Reader::Appcmd);
    c.text("set config ");
    sitePart(c, site, Keyword::AnyCase).text("/section:handlers /accessPolicy:Read,Script,Execute /commit:apphost");
    return appcmd(c);
}

Command configureCgiRestriction(std::string_view site, std::string_view library, Change change) {
    CommandText c(Reader::Appcmd);
    // There is no site part: the site only ends up in the description. A removal is written with
    // the same path and description as the addition, so give it the same library and site.
    c.text("set config -section:isapiCgiRestriction \"/")
        .text(plusOrMinus(change))
        .text("[path='")
        .value(library)
        .text("',description='")
        .value(kFilterName)
        .text("_")
        .value(site)
        .text("',allowed='True']\"");
    return appcmd(c);
}

std::vector<Command> configureIsapiFilter(std::string_view library, std::string_view site, Change change,
                                          std::string_view preCondition) {
    CommandText unlock(Reader::Appcmd);
    unlock.text("unlock config -section:system.webServer/isapiFilters");
    CommandText set(Reader::Appcmd);
    set.text("set config ");
    sitePart(set, site, Keyword::AnyCase)
        .text("/section:system.webServer/isapiFilters /")
        .text(plusOrMinus(change))
        .text("[name='")
        .value(kFilterName)
        .text("',path='")
        .value(library)
        .text("',preCondition='")
        .value(preCondition)
        .text("'] /commit:apphost");
    // The order counts: the section is unlocked before the filter is changed. Both commands are
    // returned for a removal and for the server level as well.
    return {appcmd(unlock), appcmd(set)};
}

std::vector<Command> configureSiteHandlers(std::string_view library, std::string_view site,
                                           const std::vector<std::string>& extensions, Change change) {
    std::vector<Command> commands;
    for (const std::string& extension : extensions) {
        // For .zqm this names the handler zqmHandler and maps the path *.zqm. The name drops the
        // first character whatever it is, so an extension has to carry its dot.
        CommandText c(Reader::Appcmd);
        c.text("set config ");
        sitePart(c, site, Keyword::Exact)
            .text("/section:system.webServer/handlers /")
            .text(plusOrMinus(change))
            .text("\"[name='")
            .value(handlerStem(extension))
            .text("Handler',path='*")
            .value(extension)
            .text("',verb='*',modules='IsapiModule',responseBufferLimit='0',resourceType='Either',scriptProcessor='")
            .value(library)
            .text("']\" /commit:apphost");
        commands.push_back(appcmd(c));
    }
    return commands;
}

std::vector<Command> configureAllAppsHandlers(const ToolPaths& tools, std::string_view library,
                                              const std::vector<std::string>& extensions, Change change) {
    std::vector<Command> commands;
    for (const std::string& extension : extensions) {
        // A fresh pipeline for each extension, as a CommandText only grows. No double quotes
        // surround the bracket text here, so value() puts its own around a library path with
        // blanks; the C runtime joins that quoted stretch with the text on either side into one
        // argument.
        CommandText c = everyApplication(tools);
        c.text(" set config /section:handlers /")
            .text(plusOrMinus(change))
            .text("[name='")
            .value(handlerStem(extension))
            .text("Handler',path='*")
            .value(extension)
            .text("',verb='*',modules='IsapiModule',scriptProcessor='")
            .value(library)
            .text("',resourceType='Either',responseBufferLimit='0'] /commit:apphost");
        commands.push_back(shell(c));
    }
    return commands;
}

Command addVirtualDirectory(const ToolPaths& tools, std::string_view site, std::string_view name,
                            std::string_view physicalPath) {
    if (isKeyword(site, Keyword::AnyCase)) {
        CommandText c = everyApplication(tools);
        c.text(" add vdir /in /path:/").value(name).text(" /physicalpath:").value(physicalPath);
        return shell(c);
    }
    CommandText c(Reader::Appcmd);
    c.text("add vdir /app.name:\"")
        .value(site)
        .text("\"/ /path:/")
        .value(name)
        .text(" /physicalPath:\"")
        .value(physicalPath)
        .text("\"");
    return appcmd(c);
}

Command deleteVirtualDirectory(const ToolPaths& tools, std::string_view site, std::string_view name) {
    if (isKeyword(site, Keyword::AnyCase)) {
        // The path narrows the list before it reaches delete; without it every virtual directory
        // listed would be handed on. name comes without its slash, which is added here.
        CommandText c = listedInto(tools, "vdirs", "/" + std::string(name));
        c.text(" delete vdir /in");
        return shell(c);
    }
    CommandText c(Reader::Appcmd);
    c.text("delete vdir \"").value(site).text("/").value(name).text("\"");
    return appcmd(c);
}

Command createApplication(const ToolPaths& tools, std::string_view connectorDirectory, std::string_view site) {
    if (isKeyword(site, Keyword::AnyCase)) {
        CommandText c = everyApplication(tools);
        // Here value() has no quotes around it and adds them itself when the connector directory
        // holds blanks, while the site variant below brings its own.
        c.text(" add app /in /path:").value(kApplicationPath).text(" /physicalpath:").value(connectorDirectory);
        return shell(c);
    }
    CommandText c(Reader::Appcmd);
    c.text("add app /site.name:\"")
        .value(site)
        .text("\" /path:")
        .value(kApplicationPath)
        .text(" /physicalPath:\"")
        .value(connectorDirectory)
        .text("\"");
    return appcmd(c);
}

Command removeApplication(const ToolPaths& tools, std::string_view site) {
    if (isKeyword(site, Keyword::AnyCase)) {
        CommandText c = listedInto(tools, "app", kApplicationPath);
        c.text(" delete app /in");
        return shell(c);
    }
    CommandText c(Reader::Appcmd);
    // The quote closes before /zqws, and the C runtime joins the two: the argument reads
    // /app.name:Default Web Site/zqws. The slash that separates site and application is part of
    // the constant.
    c.text("delete app /app.name:\"").value(site).text("\"").value(kApplicationPath);
    return appcmd(c);
}

Listing listSites(std::string_view systemRoot, std::string_view temp) {
    CommandText c(Reader::Appcmd);
    // Unlike the text of a Command, this line starts with the program, which program() quotes if
    // its path holds blanks. temp goes only into the file name and not into the command line.
    c.program(ToolPaths::under(systemRoot).appcmd).text(" list SITE");
    return {std::string(temp) + "\\IISSites", c.str()};
}

Listing listIsapiFilters(std::string_view systemRoot, std::string_view temp, std::string_view site) {
    CommandText c(Reader::Appcmd);
    c.program(ToolPaths::under(systemRoot).appcmd).text(" list config ");
    sitePart(c, site, Keyword::AnyCase).text("/section:system.webServer/isapiFilters");
    return {std::string(temp) + "\\ISSite", c.str()};
}

// For a,,b the second round has start and comma both at 2, so nothing is kept and the result is a
// and b. Commas at either end drop out the same way, and an empty list gives no pieces.
std::vector<std::string> splitCommaList(std::string_view list) {
    std::vector<std::string> pieces;
    size_t start = 0;
    while (start <= list.size()) {
        size_t comma = list.find(',', start);
        // Cutting npos back to the size makes start size + 1 after the last piece, which ends the
        // loop; npos + 1 would wrap to 0 and begin again.
        if (comma == std::string_view::npos) comma = list.size();
        if (comma > start) pieces.emplace_back(list.substr(start, comma - start));
        start = comma + 1;
    }
    return pieces;
}

}  // namespace zq::webconfig
