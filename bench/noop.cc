// The exec floor of the benchmark: a static program that does nothing.
int main() { return 0; }
