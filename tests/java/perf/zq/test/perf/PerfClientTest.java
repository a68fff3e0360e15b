package zq.test.perf;

import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;

import zarquellon.server.kesk4.metrics.perfclientImpl;
import zq.test.Check;

/** perfclient inside a real JVM, read back by a reader of the block: args[0] is the probe library. */
public final class PerfClientTest {
    // In the block's slot order, from offset 64.
    private static final String[] SLOTS = {"PageHits", "ReqQueued", "DBHits", "ReqRunning", "ReqTimedOut",
            "BytesIn", "BytesOut", "AvgQueueTime", "AvgReqTime", "AvgDBTime", "TemplateReqRunning"};

    private static ByteBuffer block() {
        byte[] bytes = BlockProbe.read();
        Check.equal(152, bytes.length, "block size");
        return ByteBuffer.wrap(bytes).order(ByteOrder.LITTLE_ENDIAN);
    }

    private static String instance(ByteBuffer b) {
        int end = 0;
        while (end < 64 && b.get(end) != 0) end++;
        Check.isTrue(end < 64, "the name is terminated inside its field");
        return new String(b.array(), 0, end, StandardCharsets.ISO_8859_1);
    }

    private static long slot(ByteBuffer b, String name) {
        return b.getLong(64 + 8 * Arrays.asList(SLOTS).indexOf(name));
    }

    private static boolean allZero(ByteBuffer b) {
        for (byte x : b.array()) {
            if (x != 0) return false;
        }
        return true;
    }

    public static void main(String[] args) throws Exception {
        System.load(args[0]);
        perfclientImpl client = new perfclientImpl();
        Check.isTrue(BlockProbe.open(), "the reader opens the block");

        client.upDate("PageHits", 5);
        client.cleanUp();
        Check.isTrue(allZero(block()), "upDate and cleanUp before initialization do nothing");

        client.initialization();
        // A Linux path has no "\": the whole path of the executable, cut to the name field.
        String executable = ProcessHandle.current().info().command().orElseThrow();
        String expected = executable.length() > 63 ? executable.substring(0, 63) : executable;
        Check.equal(expected, instance(block()), "the instance is this process's executable");

        for (int i = 0; i < SLOTS.length; i++) client.upDate(SLOTS[i], 1000 + i);
        ByteBuffer b = block();
        for (int i = 0; i < SLOTS.length; i++) Check.equal(1000L + i, slot(b, SLOTS[i]), SLOTS[i]);

        client.upDate("pageHits", 77);
        client.upDate("PageHits ", 77);
        client.upDate(null, 77);
        Check.equal(1000L, slot(block(), "PageHits"), "unknown names change nothing");
        client.upDate("AvgDBTime", -5);
        Check.equal(0xFFFFFFFBL, slot(block(), "AvgDBTime"), "32 bits in the low half, the high half 0");

        // Many request threads at once: each store is one exchange.
        List<Thread> threads = new ArrayList<>();
        for (int t = 0; t < 8; t++) {
            final int value = t;
            Thread thread = new Thread(() -> {
                for (int i = 0; i < 20000; i++) client.upDate("ReqRunning", value);
            });
            threads.add(thread);
            thread.start();
        }
        for (Thread thread : threads) thread.join();
        long running = slot(block(), "ReqRunning");
        Check.isTrue(running >= 0 && running < 8, "one of the stored values: " + running);

        client.cleanUp();
        Check.isTrue(allZero(block()), "after cleanUp: no instance, zero counters");
        client.upDate("PageHits", 3);
        Check.isTrue(allZero(block()), "upDate after cleanUp does nothing");

        client.initialization();
        client.initialization();
        client.upDate("BytesOut", 64);
        Check.equal(64L, slot(block(), "BytesOut"), "a second initialization replaces the writer");
        Check.equal(expected, instance(block()), "and names the instance again");
        client.cleanUp();
        Check.isTrue(allZero(block()), "cleaned up");

        BlockProbe.close();
        Check.done();
    }
}
