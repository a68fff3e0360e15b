package zq.braxonia;

import com.orvik.braxonia.NativeObjRef;
import java.io.File;
import java.io.IOException;
import zq.test.Check;

/** What every bridge test driver begins with: its libraries, the start-up, the common identifiers. */
final class Bridge {
    static final String IID_IUNKNOWN = "00000000-0000-0000-c000-000000000046";
    static final String IID_IDISPATCH = "00020400-0000-0000-c000-000000000046";
    static final int VT_ARRAY = 0x2000, VT_BYREF = 0x4000;

    private Bridge() {}

    /** Loads the libraries the test harness names in ZQ_LIB_<name>, in order. */
    static void load(String... names) throws IOException {
        for (String name : names) System.load(new File(System.getenv("ZQ_LIB_" + name)).getCanonicalPath());
    }

    /** The start-up of a scenario, with or without the interface table; it must succeed. */
    static void start(boolean noGit) {
        String started = NativeObjRef.initializeCOM(0, false, noGit, false, false, false);
        Check.isTrue(!started.startsWith("*"), "start-up: " + started);
    }
}
