package zq.bench;

import zarquellon.tagext.DerivedNativeZQXException;
import zarquellon.tagext.NativeZqx;

/**
 * Loops of native tag calls made from Java, so that a figure is the native's and not the call
 * from C++ into Java, and the hand-written natives the bridge is measured against.
 */
public final class TagBench {
    /** Only the JNI work the bridge's contract forces for a tag that does nothing. */
    static native void minimalNothing(NativeZqx tag);
    /** The same for a tag that adds a 10,000-row, 5-column query. */
    static native void minimalBuildQuery(NativeZqx tag);

    public static final int BRIDGE = 0, MINIMAL_NOTHING = 1, MINIMAL_BUILD_QUERY = 2;

    public static void loop(NativeZqx tag, int count, int how) throws DerivedNativeZQXException {
        for (int i = 0; i < count; i++) {
            switch (how) {
                case BRIDGE -> tag.processRequest();
                case MINIMAL_NOTHING -> minimalNothing(tag);
                default -> minimalBuildQuery(tag);
            }
        }
    }
}
