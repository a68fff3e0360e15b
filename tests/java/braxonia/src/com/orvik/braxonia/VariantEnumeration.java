package com.orvik.braxonia;

import java.util.Enumeration;
import java.util.NoSuchElementException;

/** A COM enumerator of VARIANTs seen as a Java enumeration (the stand-in enumerates nothing). */
public class VariantEnumeration implements Enumeration<Object> {
    private final Object enumerator;

    public VariantEnumeration(Object enumerator) { this.enumerator = enumerator; }

    public boolean hasMoreElements() { return false; }
    public Object nextElement() { throw new NoSuchElementException(); }
}
