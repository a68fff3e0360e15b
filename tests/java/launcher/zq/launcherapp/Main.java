package zq.launcherapp;

import java.util.Arrays;

/** The server's stand-in: reports what it was started with, leaves a worker running. */
public class Main {
    public static void main(String[] args) {
        System.out.println("main ran " + Arrays.toString(args));
        System.out.println("zq.prop=" + System.getProperty("zq.prop")
                + " getters=" + System.getProperty("jmx.invoke.getters"));
        for (String a : args) {
            if (a.startsWith("exit=")) System.exit(Integer.parseInt(a.substring(5)));
            if (a.equals("throw")) throw new IllegalStateException("from main");
            if (a.equals("libpath")) System.out.println("java.library.path=" + System.getProperty("java.library.path"));
        }
        // A server's main returns while its threads go on; the launcher must wait for them.
        Thread worker = new Thread(() -> {
            try {
                Thread.sleep(300);
            } catch (InterruptedException e) {
                return;
            }
            System.out.println("worker done");
        });
        worker.start();
    }
}
