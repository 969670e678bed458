// A library that leaves a mark when it is loaded: its constructor appends a line to the file
// ABISALIA_TEST_MARK names. Planted where the program must never load code from.
#include <cstdio>
#include <cstdlib>

namespace {

__attribute__((constructor)) void LeaveMark() {
    const char* mark = std::getenv("ABISALIA_TEST_MARK");
    if (!mark || !*mark) return;
    if (std::FILE* file = std::fopen(mark, "a")) {
        std::fputs("loaded\n", file);
        std::fclose(file);
    }
}

}  // namespace
