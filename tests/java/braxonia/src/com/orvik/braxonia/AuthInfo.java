package com.orvik.braxonia;

/** Credentials of a remote call; only its type takes part in the native contract. */
public class AuthInfo {
}
