package com.orvik.braxonia;

import java.util.ArrayList;
import java.util.List;

/** Receives nativeinvoke's log lines; keeps them for whoever asks. */
public class Log {
    private static final List<String> lines = new ArrayList<>();
    private static final List<Integer> levels = new ArrayList<>();
    public static volatile int stackTraces;

    public static synchronized void log(int level, String line) {
        levels.add(level);
        lines.add(line);
    }

    public static void printStackTrace() { stackTraces++; }

    public static synchronized List<String> lines() { return new ArrayList<>(lines); }
    public static synchronized List<Integer> levels() { return new ArrayList<>(levels); }
    public static synchronized void clear() {
        lines.clear();
        levels.clear();
    }
}
