// Names as a level folder may write them, walked through a small tree of folders and links: a
// file outside the two roots (the game's folder and the media folder) never opens, and nothing is
// left open after the load.
//
// Input: byte 0 holds flags (bit 0 the opens run within one load, bit 1 each name is tested for
// existence before it is opened), the rest is up to eight names separated by line feeds. "@G",
// "@M" and "@O" stand for the absolute paths of the game folder, the media folder and the folder
// outside both.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz.h"
#include "win32/fileio.h"
#include "win32/loadsession.h"

namespace fs = std::filesystem;

namespace {

struct Tree {
    std::string game, media, outside;
};

const Tree& MakeTree() {
    static const Tree tree = [] {
        const fs::path base = fuzz::ScratchFolder("namewalk");
        Tree t{(base / "game").string(), (base / "media").string(), (base / "outside").string()};
        for (const char* folder : {"game/Nivel1/Sub", "game/nivel2", "media/Nivel1", "outside/Nivel1"})
            fs::create_directories(base / folder);
        // Every file inside says "in", every file outside "out".
        for (const char* file : {"game/Nivel1/Roca.x", "game/Nivel1/Sub/Peces.PLT", "game/nivel2/nivel.plt",
                                 "media/barca.x", "media/Nivel1/Caust00.tga"})
            std::ofstream(base / file) << "in";
        for (const char* file : {"outside/secret.x", "outside/Nivel1/Roca.x"}) std::ofstream(base / file) << "out";
        const auto link = [&](const std::string& target, const char* where) {
            fs::create_symlink(target, base / where);
        };
        link("Nivel1/Roca.x", "game/in.lnk");
        link(t.game + "/Nivel1", "game/abs.lnk");
        link(t.media, "game/media.lnk");
        link(t.outside + "/secret.x", "game/out.lnk");
        link("../outside", "game/outdir");
        link("../../outside/Nivel1", "game/Nivel1/Fuera");
        link("..", "game/Nivel1/Sub/up");
        link("loop", "game/loop");
        link("../game", "outside/back");
        link(t.outside, "media/Nivel1/out");
        ::mkfifo((base / "game/fifo").c_str(), 0644);
        fs::current_path(base / "game");
        win32::SetFileRoots({".", t.media});
        // The system's root, held from the first absolute name on.
        win32::FileReadable((t.media + "/barca.x").c_str());
        return t;
    }();
    return tree;
}

std::string Expand(std::string name, const Tree& tree) {
    for (std::size_t at = 0; (at = name.find('@', at)) != std::string::npos && at + 1 < name.size();) {
        const char which = name[at + 1];
        const std::string& path = which == 'G'   ? tree.game
                                  : which == 'M' ? tree.media
                                  : which == 'O' ? tree.outside
                                                 : name;
        if (&path == &name) {
            ++at;
            continue;
        }
        name.replace(at, 2, path);
        at += path.size();
    }
    return name;
}

int OpenDescriptors() {
    int count = 0;
    if (DIR* dir = ::opendir("/proc/self/fd")) {
        while (::readdir(dir)) ++count;
        ::closedir(dir);
    }
    return count;
}

void OpenAll(const std::vector<std::string>& names, bool test) {
    for (const std::string& name : names) {
        if (test) win32::FileReadable(name.c_str());
        std::FILE* f = win32::OpenFile(name.c_str(), "rb");
        if (!f) continue;
        char text[4] = {};
        const std::size_t n = std::fread(text, 1, 3, f);
        std::fclose(f);
        if (n != 2 || std::string(text) != "in") {
            ::dprintf(2, "opened what lies outside: %s\n", name.c_str());
            std::abort();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::QuietTraces();
    const Tree& tree = MakeTree();
    if (size == 0) return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::vector<std::string> names;
    for (std::size_t pos = 0; names.size() < 8 && pos <= text.size();) {
        const std::size_t end = std::min(text.find('\n', pos), text.size());
        std::string name = text.substr(pos, end - pos);
        name.resize(std::min(name.find('\0'), name.size()));
        names.push_back(Expand(name, tree));
        pos = end + 1;
    }
    const int before = OpenDescriptors();
    if (data[0] & 1) {
        win32::LoadSession load;
        OpenAll(names, data[0] & 2);
    } else {
        OpenAll(names, data[0] & 2);
    }
    if (OpenDescriptors() != before) {
        ::dprintf(2, "descriptors left open\n");
        std::abort();
    }
    return 0;
}
