// A security package library without InitSecurityInterfaceA, for the load failure that
// its absence causes.
extern "C" int zqNotTheSecurityInterface() { return 0; }
