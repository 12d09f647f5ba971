// Tabulon's entry point. The window arrives with the application shell; until
// then the program only says so and leaves successfully.
#include <cstdio>

int main() {
  std::puts("Tabulon: the engines are being built; the window comes later.");
  return 0;
}
