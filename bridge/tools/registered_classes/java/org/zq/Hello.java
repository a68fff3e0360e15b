package org.zq;

/** A Java class made creatable for COM clients by the binder tools; its method greets. */
public class Hello {
    public String Greet(String name) { return "Hello, " + name; }
}
