// Loads a plug-in module the way the host does (dlopen with every symbol bound now) and prints how long
// the load took: plugin_load PATH. bench/startup_bench.py times the whole process as well.
#include <dlfcn.h>

#include <chrono>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: plugin_load PATH\n");
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    void* module = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    if (module == nullptr) {
        std::fprintf(stderr, "cannot load %s: %s\n", argv[1], dlerror());
        return 1;
    }
    std::printf("load seconds: %.6f\n", elapsed.count());
    return 0;
}
