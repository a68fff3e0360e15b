package org.zq;

/** The fixture type library's second class: its Java class is typed at typelibbinder's question. */
public class Greeter {
    public String Greet(String name) { return "Greetings, " + name + "!"; }
}
