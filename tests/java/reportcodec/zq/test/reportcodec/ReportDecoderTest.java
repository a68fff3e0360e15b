package zq.test.reportcodec;

import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.HexFormat;
import java.util.List;

import zarquellon.util.ReportDecoder;
import zq.test.Check;

/** reportcodec inside a real JVM: args[0] is "configured" or "unconfigured" (the key file named is missing). */
public final class ReportDecoderTest {
    // Made by an independent XTEA from "Quarterly report: 42\n" under the tests' own key bytes.
    private static final byte[] REFERENCE = HexFormat.of().parseHex(
            "deadbeef112233445566778881d49b9ddd81d2b2f742435967c4942d162ce88cd758fb98");

    public static void main(String[] args) throws Exception {
        if (args[0].equals("unconfigured")) {
            Throwable t = Check.throwsExactly(IllegalStateException.class, null,
                    () -> ReportDecoder.getReport(REFERENCE), "no key setting");
            Check.isTrue(t.getMessage().contains("no-such.key named by ZQ_REPORTCODEC_KEY_FILE does not exist"),
                    "says what is wrong: " + t.getMessage());
            Check.isTrue(t.getMessage().contains("ZQ_REPORTCODEC_KEY_FILE"), "names the setting");
            Check.done();
        }

        byte[] input = REFERENCE.clone();
        Check.equal("Quarterly report: 42\n", new String(ReportDecoder.getReport(input), StandardCharsets.US_ASCII),
                "reference report");
        Check.isTrue(Arrays.equals(input, REFERENCE), "the input array is left as it was");

        for (int n = 0; n < 12; n++) {
            final byte[] shortInput = Arrays.copyOf(REFERENCE, n);
            Check.throwsExactly(IllegalArgumentException.class,
                    "getReport: protected report data of " + n + " bytes is shorter than its 12-byte header",
                    () -> ReportDecoder.getReport(shortInput), "input of " + n + " bytes");
        }
        Check.throwsExactly(IllegalArgumentException.class,
                "getReport: the protected report body of 21 bytes is not a whole number of 8-byte blocks",
                () -> ReportDecoder.getReport(Arrays.copyOf(REFERENCE, 33)), "partial block");
        Check.throwsExactly(NullPointerException.class, "getReport: the protected report data is null",
                () -> ReportDecoder.getReport(null), "null input");
        Check.equal(0, ReportDecoder.getReport(Arrays.copyOf(REFERENCE, 12)).length, "header only");

        // Bytes 0 to 3 do not take part.
        byte[] other = REFERENCE.clone();
        other[0] = 0;
        other[3] = 0x7f;
        Check.isTrue(Arrays.equals(ReportDecoder.getReport(other), ReportDecoder.getReport(REFERENCE)), "bytes 0-3");

        // Many server threads at once: same answers, no JNI warnings.
        List<Thread> threads = new ArrayList<>();
        final boolean[] wrong = {false};
        for (int t = 0; t < 8; t++) {
            Thread thread = new Thread(() -> {
                for (int i = 0; i < 2000; i++) {
                    byte[] out = ReportDecoder.getReport(REFERENCE);
                    if (out.length != 21) wrong[0] = true;
                }
            });
            threads.add(thread);
            thread.start();
        }
        for (Thread thread : threads) thread.join();
        Check.isTrue(!wrong[0], "concurrent calls");
        Check.done();
    }
}
