// A small Windows program that stands in for the player in the builder's tests.
int main() { return 0; }
