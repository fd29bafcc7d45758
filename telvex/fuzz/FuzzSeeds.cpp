// The libFuzzer side of a target: with TELVEX_FUZZ_SEEDS_DIR set, the program writes its seeds
// into that folder (one file each) and ends, so the fuzzing run starts from them.
#include "FuzzTarget.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

telvex_fuzz::Seeds telvexFuzzSeeds();

int telvex_fuzz::failed(const char* what) {
    std::fprintf(stderr, "fuzz property failed: %s\n", what);
    std::abort();
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* dir = std::getenv("TELVEX_FUZZ_SEEDS_DIR");
    if (!dir || !*dir)
        return 0;
    int n = 0;
    for (const std::string& seed : telvexFuzzSeeds()) {
        std::ofstream out(std::string(dir) + "/seed-" + std::to_string(n++), std::ios::binary);
        out.write(seed.data(), static_cast<std::streamsize>(seed.size()));
    }
    std::exit(0);
}
