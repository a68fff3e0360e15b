package com.orvik.braxonia;

/** A COM enumerator of VARIANTs seen as a Java enumeration. */
public class VariantEnumeration {
    private final Object enumerator;

    public VariantEnumeration(Object enumerator) { this.enumerator = enumerator; }
}
