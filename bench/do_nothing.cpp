// The baseline for peak memory: a C++ program, linked like ondrix, that does nothing.
int main() { return 0; }
