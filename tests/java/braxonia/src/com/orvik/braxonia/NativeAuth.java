package com.orvik.braxonia;

/**
 * The NTLM tokens of the DCOM client's bind: authshim makes the negotiate token, then the
 * authenticate token from the server's challenge, and keeps the security context between
 * the two calls in {@code context}.
 */
public class NativeAuth {
    private long context;

    public native byte[] getNegociateMessage();
    public native byte[] getAuthenticateMessage(byte[] challenge);
    public native void release();
}
