package com.orvik.braxonia;

/** Gives a native thread newly attached to the JVM the bridge's class loader. */
public class NativeSetThreadClassLoader {
    public static volatile int calls;

    public static void setClassLoader() {
        calls++;
        Thread.currentThread().setContextClassLoader(NativeSetThreadClassLoader.class.getClassLoader());
    }
}
