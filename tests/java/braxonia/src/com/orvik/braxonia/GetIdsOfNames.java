package com.orvik.braxonia;

/** A name in; its dispatch id, or failed, out. */
public class GetIdsOfNames extends Rpc {
    public String name;
    public boolean failed;
    public int id;
}
