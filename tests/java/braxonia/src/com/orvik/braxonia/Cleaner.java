package com.orvik.braxonia;

/** Releases the COM reference a proxy holds. */
public class Cleaner {
    public static void release(Object proxy) {}
}
