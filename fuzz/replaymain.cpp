// Feeds every file of the given corpus folders (or single files) through a
// fuzz target's entry point, each in a buffer of exactly its size so that the
// sanitizers see any read past the input.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <vector>
#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) __attribute__((weak));

static bool readFile(const std::string& path, std::vector<uint8_t>* out)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    out->clear();
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        out->insert(out->end(), buf, buf + n);
    std::fclose(f);
    return true;
}

static void collect(const std::string& path, std::vector<std::string>* files)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return;
    if (!S_ISDIR(st.st_mode)) {
        files->push_back(path);
        return;
    }
    DIR* d = opendir(path.c_str());
    if (!d)
        return;
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.')
            continue;
        collect(path + "/" + e->d_name, files);
    }
    closedir(d);
}

int main(int argc, char** argv)
{
    if (LLVMFuzzerInitialize)
        LLVMFuzzerInitialize(&argc, &argv);
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i)
        collect(argv[i], &files);
    std::sort(files.begin(), files.end());
    if (files.empty()) {
        std::fprintf(stderr, "no corpus files found\n");
        return 1;
    }
    std::vector<uint8_t> data;
    for (const std::string& f : files) {
        if (!readFile(f, &data)) {
            std::fprintf(stderr, "cannot read %s\n", f.c_str());
            return 1;
        }
        // A heap copy of exactly the input's size: one byte past it is a
        // sanitizer report, as under the fuzzing engine.
        uint8_t* copy = static_cast<uint8_t*>(std::malloc(data.empty() ? 1 : data.size()));
        if (!data.empty())
            std::memcpy(copy, data.data(), data.size());
        LLVMFuzzerTestOneInput(copy, data.size());
        std::free(copy);
    }
    std::printf("replayed %zu inputs\n", files.size());
    return 0;
}
