package com.orvik.braxonia;

/** Implemented by every generated coclass class. */
public interface RemoteObjRef {
    Dispatch getBraxoniaDispatch();
}
