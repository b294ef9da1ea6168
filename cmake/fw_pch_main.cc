// The program that builds the programs' shared precompiled header; it does nothing.
int main() { return 0; }
