// fwbundle: makes good and deliberately broken firmware bundles, and reads them.
//   fwbundle make -o Firmware.fb [--seed N] [--size SLOT=BYTES]... [--version SLOT=A.B.C.D]...
//                 [--image SLOT=PATH]... [--break NAME]
//   fwbundle info FILE
//   fwbundle fixtures DIR
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/process/filesizelimit.h"
#include "tools/fwbundle/fwbundle.h"

namespace {

void usage(std::FILE* to = stderr)
{
    std::fprintf(to,
        "usage: fwbundle make -o FILE [--seed N] [--size SLOT=BYTES]... [--version SLOT=A.B.C.D]...\n"
        "                     [--image SLOT=PATH]... [--break NAME]\n"
        "       fwbundle info FILE\n"
        "       fwbundle fixtures DIR\n"
        "       fwbundle breakages\n"
        "       fwbundle --help\n"
        "SLOT: sensor-app sensor-boot hub-app hub-boot. Without options, make writes the\n"
        "build's fixture contents (seed 27). --image takes a slot's bytes from a file,\n"
        "--break NAME writes one of the named breakages (see \"fwbundle breakages\").\n"
        "info prints a bundle's versions and sizes, or why it is refused; fixtures writes\n"
        "the tests' good and broken bundles into DIR.\n");
}

// Splits at the first '=': "hub-app=5000" gives slot 2 and "5000". A missing '=', an unknown slot
// name or an empty value gives false, though with an empty value slot has already been set.
bool splitAssign(const std::string& text, int& slot, std::string& value)
{
    const auto eq = text.find('=');
    if (eq == std::string::npos || !fwbundle::parseSlot(text.substr(0, eq), slot))
        return false;
    value = text.substr(eq + 1);
    return !value.empty();
}

// Reads all options before building anything, so their order does not matter, except that a
// repeated option takes its last value. Returns 2 for bad arguments and 1 when a file cannot be
// read or written.
int make(int argc, char** argv)
{
    std::string out;
    uint64_t seed = 27;
    // Sizes and versions start from the fixture's, so each option changes one slot and leaves the
    // others alone. With no such options and seed 27 the result equals the good fixture bundle.
    const fwbundle::Contents fixture = fwbundle::fixtureContents();
    std::array<size_t, fwbundle::kSlots> sizes;
    for (int i = 0; i < fwbundle::kSlots; ++i)
        sizes[size_t(i)] = fixture.images[size_t(i)].size();
    std::array<fwbundle::Version, fwbundle::kSlots> versions = fixture.versions;
    std::array<std::string, fwbundle::kSlots> files;
    fwbundle::Breakage breakage = fwbundle::Breakage::None;
    // argv[1] is the command, so options start at index 2.
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        // Each option takes a value, so one standing last without it is refused here, before its
        // name is looked at.
        if (i + 1 >= argc) {
            usage();
            return 2;
        }
        const std::string v = argv[++i];
        int slot = 0;
        std::string value;
        if (a == "-o" || a == "--output") {
            out = v;
        } else if (a == "--seed") {
            seed = std::strtoull(v.c_str(), nullptr, 10);
        } else if (a == "--size" && splitAssign(v, slot, value)) {
            char* end = nullptr;
            const unsigned long long n = std::strtoull(value.c_str(), &end, 10);
            // *end is not 0 when text follows the digits, so "100k" is refused. The limit of 64
            // MiB lies above the 16 MiB that read() accepts, so an image too large for the reader
            // can be made too.
            if (*end || n > (64u << 20)) {
                std::fprintf(stderr, "fwbundle: bad size %s\n", v.c_str());
                return 2;
            }
            sizes[size_t(slot)] = size_t(n);
        } else if (a == "--version" && splitAssign(v, slot, value)) {
            if (!fwbundle::parseVersion(value, versions[size_t(slot)])) {
                std::fprintf(stderr, "fwbundle: bad version %s\n", v.c_str());
                return 2;
            }
        } else if (a == "--image" && splitAssign(v, slot, value)) {
            files[size_t(slot)] = value;
        } else if (a == "--break") {
            // The names come from breakages(), the same list that the breakages command prints, so
            // a new entry there works here without a change.
            bool known = false;
            for (const auto& [name, b] : fwbundle::breakages())
                if (name == v) {
                    breakage = b;
                    known = true;
                }
            if (!known) {
                std::fprintf(stderr, "fwbundle: unknown breakage %s\n", v.c_str());
                return 2;
            }
        } else {
            // A --size, --version or --image whose value splitAssign refuses also ends up here.
            usage();
            return 2;
        }
    }
    if (out.empty()) {
        usage();
        return 2;
    }
    fwbundle::Contents c = fwbundle::seededContents(seed, sizes, versions);
    for (int i = 0; i < fwbundle::kSlots; ++i) {
        // An empty path can only mean that no --image was given for the slot, since splitAssign
        // refuses empty values.
        if (files[size_t(i)].empty())
            continue;
        std::ifstream in(files[size_t(i)], std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "fwbundle: cannot read %s\n", files[size_t(i)].c_str());
            return 1;
        }
        // The file replaces all the seeded bytes, so the image takes the file's length and a
        // --size for the same slot has no effect. The slot's version stays.
        c.images[size_t(i)].assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    if (!fwbundle::writeFile(out, fwbundle::write(c, breakage))) {
        std::fprintf(stderr, "fwbundle: cannot write %s\n", out.c_str());
        return 1;
    }
    return 0;
}

// The reason for a refusal goes to stdout, as the command's answer, with exit code 1. A file that
// cannot be opened is reported the same way.
int info(const char* path)
{
    fwbundle::Contents c;
    std::string error;
    if (!fwbundle::readFile(path, c, &error)) {
        std::printf("refused: %s\n", error.c_str());
        return 1;
    }
    for (int i = 0; i < fwbundle::kSlots; ++i)
        std::printf("%-12s %-12s %zu bytes\n", fwbundle::slotName(i),
            fwbundle::versionText(c.versions[size_t(i)]).c_str(), c.images[size_t(i)].size());
    return 0;
}

// The directory must exist already, as opening a file does not create it. Each breakage is applied
// to the same contents as good.fb, under a name such as broken-count3.fb. The first failed write
// ends the run and leaves the files written before it.
int fixtures(const std::string& dir)
{
    const fwbundle::Contents c = fwbundle::fixtureContents();
    if (!fwbundle::writeFile(dir + "/good.fb", fwbundle::write(c)))
        return 1;
    for (const auto& [name, b] : fwbundle::breakages())
        if (!fwbundle::writeFile(dir + "/broken-" + name + ".fb", fwbundle::write(c, b)))
            return 1;
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    platform::ignoreFileSizeSignal();
    if (argc < 2) {
        usage();
        return 2;
    }
    const std::string cmd = argv[1];
    if (cmd == "--help" || cmd == "-h") {
        usage(stdout);
        return 0;
    }
    // make gets the whole argv and parses it itself; the commands below need an exact argument
    // count, and anything else falls through to the usage text and code 2.
    if (cmd == "make")
        return make(argc, argv);
    if (cmd == "info" && argc == 3)
        return info(argv[2]);
    if (cmd == "fixtures" && argc == 3)
        return fixtures(argv[2]);
    if (cmd == "breakages" && argc == 2) {
        for (const auto& [name, b] : fwbundle::breakages())
            std::printf("%s\n", name.c_str());
        return 0;
    }
    usage();
    return 2;
}
