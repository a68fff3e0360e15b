package com.orvik.braxonia;

/** Base of the request objects handed to the invokers. */
public class Rpc {
}
