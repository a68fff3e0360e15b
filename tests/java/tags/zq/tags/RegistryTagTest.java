package zq.tags;

import com.oskiver.zqx.Query;
import zarquellon.tagext.NativeZqx;
import zarquellon.tagext.ZqxSupport;
import zarquellon.tagext.lang.RegistryException;
import zq.test.Check;

/** The registry tag end to end: a real JVM, the Linux bridge, the platform layer's registry. */
public final class RegistryTagTest {
    static final String BRANCH = "HKEY_CURRENT_USER\\Software\\ZqRegistryTagTest";

    public static void main(String[] args) throws Exception {
        System.load(System.getenv("ZQ_LIB_tagbridge"));
        run("DELETE", BRANCH, null, null, null);  // from an earlier run

        Check.equal(null, run("SET", BRANCH + "\\Values", "Name", null, "caf\u00e9").failure, "SET");
        Result get = run("GET", BRANCH + "\\Values", "Name", null, null);
        Check.equal("caf\u00e9", get.support.variables.get("out"), "GET reads what SET wrote");
        Check.equal(null, run("SET", BRANCH + "\\Values", "Count", "DWORD", "-7").failure, "SET DWORD");
        Check.equal(null, run("SET", BRANCH, "Sub", "KEY", "default").failure, "SET KEY");

        Result all = run("GETALL", BRANCH + "\\Values", null, "ANY", null);
        Query q = all.support.queries.get("rows");
        Check.equal("Name|STRING|caf\u00e9\nCount|DWORD|-7\n", q.dump(), "GETALL rows, in creation order as on Windows");
        Check.equal("Sub|KEY|\nValues|KEY|\n", run("GETALL", BRANCH, null, "KEY", null).support.queries.get("rows").dump(),
                "GETALL subkeys");
        Check.equal("default", run("GET", BRANCH, "Sub", "KEY", null).support.variables.get("out"),
                "GET of a subkey's default value");

        Check.equal(null, run("DELETE", BRANCH + "\\Values", "Name", null, null).failure, "DELETE of a value");
        Throwable missing = run("DELETE", BRANCH + "\\Values", "Name", null, null).failure;
        Check.isTrue(missing instanceof RegistryException, "a missing value raises RegistryException: " + missing);
        Check.isTrue(missing.getMessage().startsWith("Cannot delete " + BRANCH + "\\Values\\Name: Windows error 2 occurred."),
                "its message: " + missing.getMessage());

        Check.equal(null, run("DELETE", BRANCH, null, null, null).failure, "DELETE of the tree");
        Check.equal(null, run("GET", BRANCH + "\\Values", "Count", null, null).support.variables.get("out"),
                "the tree is gone");
        Throwable unknown = run("FETCH", BRANCH, null, null, null).failure;
        Check.equal("Unknown registrytag ACTION:FETCH", unknown == null ? null : unknown.getMessage(), "unknown action");
        Check.done();
    }

    record Result(ZqxSupport support, Throwable failure) {}

    static Result run(String action, String branch, String entry, String type, String value) {
        ZqxSupport s = new ZqxSupport().attribute("ACTION", action).attribute("BRANCH", branch)
                .attribute("VARIABLE", "out").attribute("NAME", "rows");
        if (entry != null) s.attribute("ENTRY", entry);
        if (type != null) s.attribute("TYPE", type);
        if (value != null) s.attribute("VALUE", value);
        try {
            new NativeZqx("registrytag", "ProcessTagRequest", "NO", s).processRequest();
            return new Result(s, null);
        } catch (Throwable t) {
            return new Result(s, t);
        }
    }
}
