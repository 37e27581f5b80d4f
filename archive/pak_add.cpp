// PakArchive::Add and AddBytes: finding the files of a pattern and appending them to the PAK.
//
// Add first collects every file the pattern reaches (recursing into folders in search order),
// then appends them in that order through one PAK handle, taking each member's offset from
// the PAK's end just before its bytes go in. So every member's bytes land at its recorded
// offset, however deeply folders nest. With compression, files are read and compressed on
// worker threads ahead of the writer; the PAK is still written in order, by one thread.
#include "archive/pak_archive.h"

#include "archive/compressed_file.h"
#include "common/file_util.h"
#include "common/path_split.h"
#include "common/posix_io.h"
#include "common/wildcard_search.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

struct PakArchive::AddItem {
    std::string member;  // name in the archive, `\` between folders
    std::string path;    // host path of the file or folder, as the pattern spelled it
    std::string file;    // the same made absolute: what is opened
    bool folder = false; // a folder matched while not recursing: a member of length 0
};

namespace {

std::string HostPath(std::string_view path) {
    std::string host(path);
    std::replace(host.begin(), host.end(), '\\', '/');
    return host;
}

std::string MemberPath(std::string_view path) {
    std::string member(path);
    std::replace(member.begin(), member.end(), '/', '\\');
    return member;
}

// `folder` ("" for the current one, else ending in '/') made absolute, ending in '/'.
std::string AbsoluteFolder(const std::string& folder) {
    std::error_code error;
    std::string absolute =
        std::filesystem::absolute(folder.empty() ? std::string(".") : folder, error).string();
    if (error) return folder;
    if (absolute.back() != '/') absolute.push_back('/');
    return absolute;
}

struct FileId {
    dev_t device = 0;
    ino_t inode = 0;
    bool valid = false;
};

FileId IdOf(const std::string& path) {
    struct stat status;
    if (::stat(path.c_str(), &status) != 0) return {};
    return {status.st_dev, status.st_ino, true};
}

FileId IdOf(const FoundEntry& entry) {
    return {static_cast<dev_t>(entry.device), static_cast<ino_t>(entry.inode), entry.inode != 0};
}

bool SameFile(const FileId& a, const FileId& b) {
    return a.valid && b.valid && a.device == b.device && a.inode == b.inode;
}

// The bytes one item contributes, read (and compressed) ahead of the writer.
struct Prepared {
    bool readable = true;
    MappedFile map;
    std::vector<std::uint8_t> compressed;
    bool use_compressed = false;

    std::span<const std::uint8_t> bytes() const {
        if (use_compressed) return compressed;
        return map.bytes();
    }
};

Prepared Prepare(const std::string& path, bool folder, AddContent content) {
    Prepared prepared;
    if (folder) return prepared;
    struct stat status;
    if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
        prepared.readable = false;
        return prepared;
    }
    if (status.st_size == 0) return prepared;  // a member of length 0
    if (!prepared.map.Map(path, true)) {
        prepared.readable = false;
        return prepared;
    }
    std::uint32_t ignored;
    if (content == AddContent::kCompressWhenWorthIt &&
        !ParseCompressedHeader(prepared.map.bytes(), ignored)) {
        try {
            if (auto compressed = CompressBytes(prepared.map.bytes())) {
                prepared.compressed = std::move(*compressed);
                prepared.use_compressed = true;
            }
        } catch (const std::bad_alloc&) {
            // Too big to compress in memory: stored as it is.
        }
    }
    return prepared;
}

// Reads the files of an uncompressed Add one after the other, as cheaply as the system allows
// when there are many small ones: each is opened relative to its folder, which stays open for
// the run of files in it, and a small file is read in one call into a buffer kept from file to
// file instead of being mapped. Larger files are mapped as Prepare maps them.
class SerialReader {
public:
    // The bytes of the file `path` (absolute), valid until the next call; nothing when it
    // cannot be read or is not a regular file.
    std::optional<std::span<const std::uint8_t>> Read(const std::string& path) {
        const std::size_t slash = path.rfind('/');
        if (slash == std::string::npos) return std::nullopt;
        const std::string_view folder(path.data(), slash + 1);
        if (!folder_.valid() || folder != folder_path_) {
            folder_path_ = folder;
            folder_ = FileDescriptor(::open(folder_path_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        }
        // O_NONBLOCK: a FIFO must be refused, not waited on; it changes nothing for files.
        FileDescriptor fd(::openat(folder_.valid() ? folder_.get() : AT_FDCWD,
                                   folder_.valid() ? path.c_str() + slash + 1 : path.c_str(),
                                   O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        struct stat status;
        if (!fd.valid() || ::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode))
            return std::nullopt;
        const auto size = static_cast<std::uint64_t>(status.st_size);
        if (size > kLargestRead) {
            fd.Close();
            if (!map_.Map(path, true)) return std::nullopt;
            return map_.bytes();
        }
        buffer_.resize(size);
        std::size_t got = 0;
        while (got < size) {  // never past the size it had when opened
            const ssize_t n = ::read(fd.get(), buffer_.data() + got, size - got);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return std::nullopt;
            if (n == 0) break;  // cut short meanwhile: what it holds now
            got += static_cast<std::size_t>(n);
        }
        return std::span<const std::uint8_t>(buffer_.data(), got);
    }

private:
    static constexpr std::uint64_t kLargestRead = 1 << 20;
    std::string folder_path_;
    FileDescriptor folder_;
    std::vector<std::uint8_t> buffer_;
    MappedFile map_;
};

// Prepares items on worker threads, at most `window` ahead of the consumer, and hands them
// over in order.
class PreparePipeline {
public:
    PreparePipeline(const std::vector<std::pair<std::string, bool>>& items, AddContent content,
                    unsigned workers)
        : items_(items), content_(content), slots_(items.size()),
          window_(std::max<std::size_t>(4, 3 * workers)) {
        // A thread that cannot be started (no memory for its stack) leaves fewer workers;
        // with none, started() is false and the caller prepares the items itself.
        try {
            for (unsigned i = 0; i < workers; ++i) threads_.emplace_back([this] { Work(); });
        } catch (const std::system_error&) {
        }
    }

    bool started() const { return !threads_.empty(); }
    ~PreparePipeline() {
        {
            std::lock_guard hold(lock_);
            stop_ = true;
        }
        changed_.notify_all();
        for (std::thread& t : threads_) t.join();
    }

    Prepared Take(std::size_t index) {
        std::unique_lock hold(lock_);
        changed_.wait(hold, [&] { return slots_[index].has_value(); });
        Prepared prepared = std::move(*slots_[index]);
        slots_[index].reset();
        consumed_ = index + 1;
        hold.unlock();
        changed_.notify_all();
        return prepared;
    }

private:
    void Work() {
        for (;;) {
            std::size_t index;
            {
                std::unique_lock hold(lock_);
                changed_.wait(hold, [&] {
                    return stop_ || (next_ < items_.size() && next_ < consumed_ + window_);
                });
                if (stop_ || next_ >= items_.size()) return;
                index = next_++;
            }
            Prepared prepared = Prepare(items_[index].first, items_[index].second, content_);
            {
                std::lock_guard hold(lock_);
                slots_[index] = std::move(prepared);
            }
            changed_.notify_all();
        }
    }

    const std::vector<std::pair<std::string, bool>>& items_;
    AddContent content_;
    std::vector<std::optional<Prepared>> slots_;
    std::size_t window_;
    std::size_t next_ = 0;
    std::size_t consumed_ = 0;
    bool stop_ = false;
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<std::thread> threads_;
};

}  // namespace

bool PakArchive::Add(std::string_view pattern, bool recurse, AddContent content) {
    last_add_matched_ = false;
    if (!open_ || read_only_) {
        std::fprintf(stderr, "Add(): Can't add to a read-only pack\n");
        return false;
    }
    const std::string folder_part = GetFolder(pattern);
    const std::string last_part = GetFileName(pattern);
    const int pak = OpenPakForAppend("Add");
    if (pak < 0) return false;
    std::vector<AddItem> items;
    bool left_out = false;
    const bool found = CollectMatches(folder_part, last_part, recurse, items, left_out);
    last_add_matched_ = found;
    if (found && !AppendItems(pak, items, content)) left_out = true;
    ::close(pak);
    return found && !left_out;
}

bool PakArchive::AddBytes(std::string_view name, std::span<const std::uint8_t> bytes) {
    if (!open_ || read_only_) {
        std::fprintf(stderr, "AddBytes(): Can't add to a read-only pack\n");
        return false;
    }
    const int pak = OpenPakForAppend("AddBytes");
    if (pak < 0) return false;
    const bool added = AppendMember(pak, std::string(name), bytes, "memory");
    ::close(pak);
    return added;
}

bool PakArchive::CollectMatches(const std::string& folder_part, const std::string& last_part,
                                bool recurse, std::vector<AddItem>& items,
                                bool& left_out) const {
    const std::string host_folder = HostPath(folder_part);
    const std::string member_folder = MemberPath(folder_part);
    // Absolute before anything is opened: the workers must not depend on the current folder,
    // which the common library's Log changes while it writes.
    const std::string absolute_folder = AbsoluteFolder(host_folder);
    const std::vector<FoundEntry> matches = FindMatches(absolute_folder, last_part);
    const FileId pak_id = IdOf(pak_path_), dir_id = IdOf(dir_path_),
                 lock_id = IdOf(ArchiveLockPath(pak_path_));
    for (const FoundEntry& match : matches) {
        if (match.name[0] == '.') continue;
        const std::string host = host_folder + match.name;
        const std::string file = absolute_folder + match.name;
        const std::string member = member_folder + match.name;
        if (member.size() > kMaxMemberNameLength) {
            std::fprintf(stderr, "Add(): %s: name longer than %zu bytes, left out\n",
                         host.c_str(), kMaxMemberNameLength);
            left_out = true;
            continue;
        }
        if (match.is_folder && recurse) {
            if (match.is_link) {
                std::fprintf(stderr, "Add(): %s is a link to a folder, not followed\n",
                             host.c_str());
                continue;
            }
            CollectMatches(folder_part + match.name + "\\", last_part, recurse, items,
                           left_out);
            continue;
        }
        if (!match.is_folder) {
            const FileId id = IdOf(match);
            if (SameFile(id, pak_id) || SameFile(id, dir_id) || SameFile(id, lock_id)) {
                std::fprintf(stderr, "Add(): %s belongs to this archive, left out\n",
                             host.c_str());
                continue;
            }
        }
        items.push_back({member, host, file, match.is_folder});
    }
    return !matches.empty();
}

bool PakArchive::AppendItems(int pak, const std::vector<AddItem>& items, AddContent content) {
    bool all_added = true;
    auto append = [&](const AddItem& item, const Prepared& prepared) {
        if (!prepared.readable) {
            std::fprintf(stderr, "Add(): Unable to read %s, left out\n", item.path.c_str());
            all_added = false;
        } else if (!AppendMember(pak, item.member, prepared.bytes(), item.path.c_str())) {
            all_added = false;
        }
    };
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    if (content == AddContent::kAsIs) {
        SerialReader reader;
        for (const AddItem& item : items) {
            if (item.folder) {
                append(item, Prepared{});
                continue;
            }
            const auto bytes = reader.Read(item.file);
            if (!bytes) {
                std::fprintf(stderr, "Add(): Unable to read %s, left out\n", item.path.c_str());
                all_added = false;
            } else if (!AppendMember(pak, item.member, *bytes, item.path.c_str())) {
                all_added = false;
            }
        }
        return all_added;
    }
    if (items.size() < 2 || cores < 2) {
        for (const AddItem& item : items) append(item, Prepare(item.file, item.folder, content));
        return all_added;
    }
    std::vector<std::pair<std::string, bool>> work;
    work.reserve(items.size());
    for (const AddItem& item : items) work.emplace_back(item.file, item.folder);
    PreparePipeline pipeline(work, content, cores);
    for (std::size_t i = 0; i < items.size(); ++i)
        append(items[i], pipeline.started() ? pipeline.Take(i)
                                            : Prepare(items[i].file, items[i].folder, content));
    return all_added;
}

bool PakArchive::AppendMember(int pak, const std::string& name,
                              std::span<const std::uint8_t> bytes, const char* origin) {
    if (!IsValidMemberName(name)) {
        std::fprintf(stderr, "Add(): %s: \"%s\" cannot be a member name, left out\n", origin,
                     name.c_str());
        return false;
    }
    const off_t end = ::lseek(pak, 0, SEEK_END);
    if (end < 0 || static_cast<std::uint64_t>(end) + bytes.size() > kMaxPakSize) {
        std::fprintf(stderr, "Add(): %s would grow %s past 2 GiB, left out\n", origin,
                     pak_path_.c_str());
        return false;
    }
    if (!WriteAll(pak, bytes)) {
        // Take the partial bytes back off, so the next member starts where the PAK ended.
        if (::ftruncate(pak, end) != 0) { /* the bytes stay unreferenced */ }
        std::fprintf(stderr, "Add(): Unable to append %s to %s\n", origin, pak_path_.c_str());
        return false;
    }
    appended_ = true;
    tree_.Insert(name, static_cast<std::uint32_t>(end), static_cast<std::uint32_t>(bytes.size()));
    if (mode_ & PAK_VERBOSE) std::printf("Add(): %s\n", name.c_str());
    return true;
}
