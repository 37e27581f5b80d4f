// Structure-aware libFuzzer target for whole archives: the input is a program that builds a
// PAK/DIR pair and then adds members (from bytes and from files, stored as they are or
// compressed), deletes members by rebuilding, extracts everything, checks the archive, and now
// and then damages one of its files, each step and its arguments chosen by the input's bytes.
// Member names come from a small set that holds the hard cases: names that differ only in
// letter case, a file and a folder of one name, and names that lead outside the destination.
//
// A model of the members follows every step. While the archive is undamaged, after each step
// its listing holds exactly the model's members with exactly their bytes, and the check finds
// no problem. Whatever the input, nothing is ever written outside the extraction folder, and
// every extracted file holds its member's bytes (restored, when asked for).
#include "archive/archive_check.h"
#include "archive/compressed_file.h"
#include "archive/pak_archive.h"
#include "archive/rebuild.h"
#include "folded_name.h"
#include "testing/fuzz_input.h"
#include "testing/fuzz_scratch.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

const char* const kNames[] = {
    "a.tga", "A.TGA", "b", "sub\\c.bin", "SUB\\d", "sub", "sub\\e\\f", "f", "f\\g",
    "..\\up", "\\abs", "c:drive", "x\\..\\..\\y", "dot.", "sp ace",
};
const char* const kFileNames[] = {"a.tga", "B.tga", "c.bin", ".hidden", "d"};

// A member's content once restored, when it is a compressed file that restores.
Bytes Restored(const Bytes& stored) {
    const std::optional<Buffer> restored = DecompressBuffer(stored);
    return restored ? Bytes(restored->bytes().begin(), restored->bytes().end()) : stored;
}

Bytes ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

struct Member {
    std::string name;
    Bytes stored;        // exact bytes, when known (added as they are)
    Bytes restored;      // the content a restoring extraction gives
    bool exact = true;   // false: stored compressed when that paid off
};

class Run {
public:
    explicit Run(FuzzInput& in) : in_(in) {}

    void Go() {
        for (int step = 0; step < 12 && !in_.empty(); ++step) {
            switch (in_.Below(7)) {
            case 0: AddBytes(); break;
            case 1: AddFiles(); break;
            case 2: Delete(); break;
            case 3: ExtractAll(); break;
            case 4: Check(); break;
            case 5: Damage(); break;
            default: break;  // only the listing check below
            }
            if (!damaged_) CheckListing();
            CheckNothingOutside();
        }
    }

private:
    Bytes Content() {
        const std::span<const std::uint8_t> raw = in_.Bytes(64);
        Bytes content(raw.begin(), raw.end());
        if (in_.Byte() % 4 == 0)  // a member that already is a compressed file
            if (std::optional<Bytes> packed = CompressBytes(content)) content = *packed;
        return content;
    }

    void Remember(const std::string& name, Bytes stored, Bytes restored, bool exact) {
        members_[FoldedName(name)] = Member{name, std::move(stored), std::move(restored), exact};
    }

    void AddBytes() {
        PakArchive pak;
        const bool opened = pak.Open(kArchive, PAK_MODE_WRITE);
        if (!opened) {
            if (!damaged_) std::abort();
            return;
        }
        for (std::uint32_t count = 1 + in_.Below(3); count > 0; --count) {
            const std::string name = kNames[in_.Below(std::size(kNames))];
            const Bytes content = Content();
            if (!pak.AddBytes(name, content)) std::abort();
            const auto kept = members_.find(FoldedName(name));
            Remember(kept == members_.end() ? name : kept->second.name, content, Restored(content), true);
        }
        if (!pak.Close() && !damaged_) std::abort();
    }

    void AddFiles() {
        std::error_code ignored;
        fs::remove_all("src", ignored);
        fs::create_directories("src/deep");
        std::map<std::string, Bytes> files;
        for (std::uint32_t count = 1 + in_.Below(3); count > 0; --count) {
            const std::string name = std::string(in_.Byte() % 2 ? "deep/" : "") + kFileNames[in_.Below(std::size(kFileNames))];
            files[name] = Content();
            WriteFile(fs::path("src") / name, files[name]);
        }
        const bool recurse = in_.Byte() % 2;
        const AddContent how = in_.Byte() % 2 ? AddContent::kCompressWhenWorthIt : AddContent::kAsIs;
        PakArchive pak;
        if (!pak.Open(kArchive, PAK_MODE_WRITE)) {
            if (!damaged_) std::abort();
            return;
        }
        const bool added = pak.Add("src/*", recurse, how);
        if (!pak.Close() && !damaged_) std::abort();
        if (damaged_) return;
        if (!added && pak.last_add_matched()) std::abort();  // every source file can be read
        // A folder matched without recursion is a member of length 0 named after it.
        if (!recurse) files["deep"] = {};
        for (const auto& [name, content] : files) {
            const bool deep = name.rfind("deep/", 0) == 0;
            const std::string leaf = deep ? name.substr(5) : name;
            if (leaf[0] == '.' || (deep && !recurse)) continue;
            const std::string member = "src\\" + std::string(deep ? "deep\\" : "") + leaf;
            const auto kept = members_.find(FoldedName(member));
            Remember(kept == members_.end() ? member : kept->second.name, content, Restored(content),
                     how == AddContent::kAsIs);
        }
    }

    void Delete() {
        std::vector<std::string> names;
        for (std::uint32_t count = 1 + in_.Below(2); count > 0; --count) {
            std::string name = kNames[in_.Below(std::size(kNames))];
            if (in_.Byte() % 2 && !members_.empty()) {
                auto it = members_.begin();
                std::advance(it, in_.Below(static_cast<std::uint32_t>(members_.size())));
                name = it->second.name;
            }
            names.push_back(name);
        }
        const RebuildResult result = RebuildWithout(kArchive, names);
        if (damaged_) return;
        bool all_members = true;
        for (const std::string& name : names) all_members = all_members && members_.count(FoldedName(name)) > 0;
        if (result.ok() != all_members) std::abort();
        if (result.ok())
            for (const std::string& name : names) members_.erase(FoldedName(name));
    }

    void ExtractAll() {
        std::error_code ignored;
        fs::remove_all("dest", ignored);
        const bool restore = in_.Byte() % 2;
        PakArchive pak;
        if (!pak.Open(kArchive, PAK_MODE_READ | PAK_OVERWRITE_ALL)) return;  // an empty or damaged pair
        pak.SetKeyReader([] { return -1; });
        pak.Extract("dest", "*", restore ? ExtractContent::kRestoreCompressed : ExtractContent::kAsStored);
        // Every file that appeared holds its member's bytes.
        for (const PakEntry& entry : pak.ListEntries()) {
            std::string relative = entry.name;
            for (char& c : relative)
                if (c == '\\') c = '/';
            const fs::path written = fs::path("dest") / relative;
            if (relative.find("..") != std::string::npos || relative[0] == '/' || !fs::is_regular_file(fs::symlink_status(written)))
                continue;
            const auto bytes = pak.pak_bytes();
            if (std::uint64_t(entry.offset) + entry.length > bytes.size()) continue;
            const Bytes stored(bytes.begin() + entry.offset, bytes.begin() + entry.offset + entry.length);
            const Bytes found = ReadFile(written);
            if (found != stored && !(restore && found == Restored(stored))) std::abort();
        }
    }

    void Check() {
        const bool exists = fs::exists("game.dir");
        const ArchiveCheck check = CheckArchive(kArchive);
        if (damaged_ || !exists) return;
        if (!check.ok() || check.members != members_.size()) {
            for (const std::string& problem : check.problems) std::fprintf(stderr, "problem: %s\n", problem.c_str());
            std::fprintf(stderr, "%zu members checked, %zu in the model\n", check.members, members_.size());
            std::abort();
        }
    }

    // Changes one file of the pair as a crash, a disk or a hostile sender might.
    void Damage() {
        const std::string file = in_.Byte() % 2 ? "game.dir" : "game.pak";
        Bytes bytes = ReadFile(file);
        switch (in_.Below(3)) {
        case 0:
            if (!bytes.empty()) bytes[in_.Below(static_cast<std::uint32_t>(bytes.size()))] ^= 1 + in_.Byte() % 255;
            break;
        case 1: bytes.resize(in_.Below(static_cast<std::uint32_t>(bytes.size()) + 1)); break;
        default: {
            const std::span<const std::uint8_t> tail = in_.Bytes(16);
            bytes.insert(bytes.end(), tail.begin(), tail.end());
        }
        }
        WriteFile(file, bytes);
        damaged_ = true;
    }

    void CheckListing() {
        // A PAK of 0 bytes (no members, or only empty ones) is not mapped for reading today.
        std::error_code error;
        if (members_.empty() || fs::file_size(kArchive, error) == 0) return;
        PakArchive pak;
        if (!pak.Open(kArchive, PAK_MODE_READ)) {
            std::fprintf(stderr, "a read-only open failed with %zu members\n", members_.size());
            std::abort();
        }
        const std::vector<PakEntry> listed = pak.ListEntries();
        if (listed.size() != members_.size()) {
            for (const PakEntry& entry : listed) std::fprintf(stderr, "listed: %s\n", entry.name.c_str());
            for (const auto& [folded, member] : members_) std::fprintf(stderr, "model: %s\n", member.name.c_str());
            std::abort();
        }
        const auto bytes = pak.pak_bytes();
        for (const PakEntry& entry : listed) {
            const auto member = members_.find(FoldedName(entry.name));
            // Spelling may mix: a node keeps the letter case of the name that made it.
            if (member == members_.end()) std::abort();
            if (std::uint64_t(entry.offset) + entry.length > bytes.size()) std::abort();
            const Bytes stored(bytes.begin() + entry.offset, bytes.begin() + entry.offset + entry.length);
            if (member->second.exact ? stored != member->second.stored : Restored(stored) != member->second.restored)
                std::abort();
        }
    }

    // The run's folder holds only the pair, the sources and the destination; nothing went to
    // its parent or to an absolute path.
    void CheckNothingOutside() {
        for (const fs::directory_entry& entry : fs::directory_iterator(".")) {
            const std::string name = entry.path().filename().string();
            if (name != "game.pak" && name != "game.dir" && name != "src" && name != "dest") std::abort();
        }
        if (fs::exists("../up") || fs::exists("../y") || fs::exists("/abs") || fs::exists("../../y")) std::abort();
    }

    static constexpr const char* kArchive = "game.pak";
    FuzzInput& in_;
    std::map<std::string, Member> members_;
    bool damaged_ = false;
};

}  // namespace

// The folder the fuzzer was started in: its corpus paths may be relative to it.
fs::path start_folder;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    start_folder = fs::current_path();
    const fs::path logs = FuzzScratchFolder() / "logs";
    fs::create_directories(logs);
    ::setenv("VELMAR_LOG_DIR", logs.c_str(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Each run works in a fresh folder, two levels down, so that a name leading up one or two
    // levels would land in a folder the check looks at.
    const fs::path run = FuzzScratchFolder() / "level" / "run";
    std::error_code ignored;
    fs::remove_all(FuzzScratchFolder() / "level", ignored);
    fs::create_directories(run);
    if (::chdir(run.c_str()) != 0) std::abort();
    FuzzInput in(data, size);
    Run(in).Go();
    if (::chdir(start_folder.c_str()) != 0) std::abort();
    return 0;
}
