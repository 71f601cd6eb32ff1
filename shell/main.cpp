// placeholder: replaced by the entry point
#include <cstdio>
int main() { fprintf(stderr, "ravolt: the game is not built yet\n"); return 1; }
