// Checks of the Unix bridge without a JVM, for the cross builds (run under qemu-user): the
// port layer, string sets, text reading, and a fixture tag library loaded by the port layer
// and called with a recorded request (vtable entries, the request's first data word, a tag
// exception caught across libraries).
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "fake_request.h"
#include "library_cache.h"
#include "unix_portapi.h"
#include "zqx_objects.h"
#include "zqx_text.h"

namespace {

// Runs three groups of checks without a test framework and turns their outcome into the exit
// status. A failed check is printed and added to a shared counter, and the checks after it still
// run. The port layer and the objects are checked first; the fixture library is loaded only when
// its path is given as an argument.
int failures = 0;

void check(bool ok, const std::string& what) {
    if (!ok) {
        std::printf("FAILED: %s\n", what.c_str());
        ++failures;
    }
}

void portLayer() {
    char buffer[40];
    check(std::strcmp(_ltoa(-12, buffer, 10), "-12") == 0, "_ltoa -12");
    check(std::strcmp(_ltoa(0, buffer, 10), "0") == 0, "_ltoa 0");
    // Only eight digits are expected, so the value must be cut to 32 bits even where long has 64.
    check(std::strcmp(_ltoa(-1, buffer, 16), "ffffffff") == 0, "_ltoa hex");
    char out[1024];
    check(zqx_port::rewriteWindowsExtension("mytag.DLL", out) && std::strcmp(out, "mytag.SO") == 0, "rewrite DLL");
    check(zqx_bridge::tagLibraryFileName("mytag") == "libmytag.so", "lib name form");
}

void objects() {
    CZQXStringSetJ set;
    for (int i = 0; i < 5; ++i) set.AddString(i == 1 ? "ABC" : "x");
    check(set.capacity() == 6 && set.GetCount() == 5, "string set grows from 4 to 6");
    check(set.GetIndexForString("abc") == 2, "case-blind index");
    // E9 would open a three-byte UTF-8 sequence, but the text ends there, so it has to be taken as
    // Latin-1.
    check(zqx_text::classify("caf\xe9") == zqx_text::Form::Latin1, "Latin-1 text");
    check(zqx_text::toUtf16("\xf0\x9f\x98\x80", zqx_text::Form::Utf8) == u"\U0001F600", "UTF-8 text");
}

void fixtureTag(const char* path) {
    void* library = LoadLibrary(path);
    check(library != nullptr, std::string("load ") + path);
    // Without the library there are no entry points to call; the failure is already counted.
    if (library == nullptr) return;
    auto entry = [&](const char* name) { return reinterpret_cast<ZQXEntryPoint>(GetProcAddress(library, name)); };

    zq_test::FakeJni jni;
    zq_test::FakeRequest echo(jni.env());
    echo.attribute("TEXT", "caf\xe9");
    entry("Echo")(&echo);
    check(echo.variables["BYTES"] == "636166e9" && echo.output == "TEXT=caf\xe9;", "Echo through the vtable");

    zq_test::FakeRequest signal(jni.env());
    signal.attribute("CLASS", "java/lang/IllegalStateException").attribute("ERRNO", "5");
    signal.attribute("P1", "Error ").attribute("P2", "-lasterror-");
    entry("Signal")(&signal);
    // The expected message is P1 followed by the 5 from ERRNO, which takes the place of P2's
    // -lasterror-.
    check(jni.pending.className == "java/lang/IllegalStateException" && jni.pending.message == "Error 5",
          "signalException reads the request's first data word: " + jni.pending.message);

    zq_test::FakeRequest thrower(jni.env());
    bool caught = false;
    try {
        entry("Throw")(&thrower);
    } catch (CZQXException*) {
        // The handler matches by pointer type, so the library and this program must agree on the
        // type information of CZQXException.
        caught = true;
    }
    check(caught, "a tag exception crosses the library boundary");
    // Unloading comes last because the entry points called above live in the library.
    check(FreeLibrary(library), "FreeLibrary");
}

}  // namespace

int main(int argc, char** argv) {
    portLayer();
    objects();
    if (argc > 1) fixtureTag(argv[1]);
    std::printf("%s\n", failures == 0 ? "cross checks passed" : "cross checks failed");
    return failures == 0 ? 0 : 1;
}
