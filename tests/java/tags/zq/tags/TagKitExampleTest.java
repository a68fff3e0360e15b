package zq.tags;

import zarquellon.tagext.DerivedNativeZQXException;
import zarquellon.tagext.NativeZqx;
import zarquellon.tagext.ZqxSupport;
import zq.test.Check;

/**
 * The tag kit's example, built from the shipped kit alone, through the real bridge.
 * Arguments: the example library's full path, and its bare name (found as lib<name>.so on
 * the library path).
 */
public final class TagKitExampleTest {
    public static void main(String[] args) throws Exception {
        System.load(System.getenv("ZQ_LIB_tagbridge"));
        for (String library : args) {
            ZqxSupport s = new ZqxSupport().attribute("NAME", "World").attribute("COUNT", "2");
            new NativeZqx(library, "ProcessTagRequest", "NO", s).processRequest();
            Check.equal("Hello, World!Hello, World!", s.output.toString(), library + ": page output");
            Check.equal("Hello, World!", s.variables.get("GREETING"), library + ": page variable");

            Throwable missing = failure(library, new ZqxSupport());
            Check.isTrue(missing instanceof IllegalArgumentException, library + ": a missing NAME: " + missing);
            Check.equal("Required attribute NAME was not supplied.", missing.getMessage(), library + ": its text");

            Throwable bad = failure(library, new ZqxSupport().attribute("NAME", "x").attribute("COUNT", "none"));
            Check.isTrue(bad instanceof DerivedNativeZQXException, library + ": a bad COUNT fails the tag: " + bad);
            DerivedNativeZQXException e = (DerivedNativeZQXException) bad;
            Check.equal("ZQX_HELLO: COUNT must be a positive number", e.getError(), library + ": error");
            Check.equal("none", e.getDiagnostics(), library + ": diagnostics");
        }
        Check.done();
    }

    static Throwable failure(String library, ZqxSupport support) {
        try {
            new NativeZqx(library, "ProcessTagRequest", "NO", support).processRequest();
            return null;
        } catch (Throwable t) {
            return t;
        }
    }
}
